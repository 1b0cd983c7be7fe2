#!/bin/sh
# Builds everything in Release in its own folder (build-bench/, or $QPH_BENCH_BUILD), runs the
# control's benchmarks three times over and prints the figures with the machine they ran on.
# Extra arguments go to the benchmark program (e.g. --benchmark_filter=Poll). The idle panel is
# measured apart, over ten minutes: see bench/README.md.
set -eu
cd "$(dirname "$0")/.."
build=${QPH_BENCH_BUILD:-build-bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQPH_BUILD_BENCH=ON -DQPH_BUILD_TESTS=OFF >/dev/null
cmake --build "$build"

# The fonts the log's figures are measured with, whatever this machine's desktop asks for; by an
# absolute name, since fontconfig looks a relative one up in its own folder.
fonts="$(cd "$build" && pwd)/fonts/fonts.conf"
scripts/fontconfig_loads.sh "$fonts" || { echo "bench: stopped: the figures would be measured with this machine's fonts" >&2; exit 1; }
FONTCONFIG_FILE="$fonts" "$build/bench/qph_bench_control" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"

# The panel against controllers that never answer or send a byte a second (bench/README.md,
# "Answers and the end").
answer_json=$(mktemp)
"$build/bench/qph_bench_answer" --benchmark_format=json >"$answer_json"
hold=$(python3 -c 'import json, sys; print("%.1f" % json.load(open(sys.argv[1]))["benchmarks"][0]["longest_hold_ms"])' "$answer_json")
# Against a controller whose name server never answers (root only: a resolv.conf of its own).
silent=$(python3 -c '
import json, sys
b = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b["name"].startswith("BM_PressWhileTheNameServer")]
if b and "longest_hold_ms" in b[0]:
    print("%.1f %.1f %.0f %.1f" % (b[0]["longest_hold_ms"], b[0]["longest_read_ms"], b[0]["start_ms"], b[0]["end_ms"]))
elif b:
    print("skipped: " + b[0].get("error_message", "no figures"))
' "$answer_json")
rm -f "$answer_json"
ends=$(bench/panel_end.sh "$build/apps/qph-panel/qph-panel" "$build/demo-plant")
end_ms=$(echo "$ends" | sed -n 's/.*: \([0-9]*\) ms$/\1/p' | sort -n | tail -n 1)
# One answer from the press to its durable line, on the panel's own trail and through the trail
# service (bench/README.md, "Who keeps the trail"): medians of three, in microseconds.
keepers_json=$(mktemp)
"$build/bench/qph_bench_trail_keepers" --benchmark_format=json --benchmark_repetitions=3 >"$keepers_json"
median_us() { python3 -c 'import json, sys
rows = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b["name"] == sys.argv[2] + "/real_time_median"]
print("%.0f" % (rows[0]["real_time"] / 1000) if rows else "")' "$keepers_json" "$1"; }
own_us=$(median_us BM_AnswerOnThePanelsOwnTrail)
service_us=$(median_us BM_AnswerThroughTheTrailService)
rm -f "$keepers_json"
# Rows of the summary table the control's benchmark has just printed.
judged() { awk -v value="$1" -v goal="$2" 'BEGIN { print (value != "" && value <= goal) ? "met" : "MISSED" }'; }
echo "| longest hold of the user-interface thread on a key press against a controller that never answers | $hold ms | ≤ 16 ms | $(judged "$hold" 16) |"
case "$silent" in
[0-9]*)
    set -- $silent
    echo "| the same with a controller whose name server never answers: press / read / reading the project and opening its channel / its end | $1 ms / $2 ms / $3 ms / $4 ms | press ≤ 16 ms, the project's lookups ≤ 1 s | $(judged "$1" 16) |" ;;
*) echo "| the same with a controller whose name server never answers | $silent | | |" ;;
esac
echo "| longest time from --seconds or SIGTERM to the panel's end against a controller that sends one byte a second | $end_ms ms | ≤ 1 s | $(judged "$end_ms" 1000) |"
echo "| one answer from the press to its durable line, the panel's own trail (run folder on ${QPH_BENCH_RUN_FOLDER:-/var/tmp}) | $own_us µs | no goal: beside the next row | — |"
echo "| one answer from the press to its durable line, through the trail service | $service_us µs | no goal: beside the row above | — |"

echo
echo "Machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg), $(date -u '+%Y-%m-%d %H:%M UTC')"
lscpu | head -n 10
