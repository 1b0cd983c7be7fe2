#!/bin/sh
# The panel over a long run: resident memory (VmRSS from /proc/PID/status) sampled every few
# seconds, printed as it goes, then the slope after the first minutes and whether the end lies
# within 5 % of the figure at 5 minutes. Usage:
#   bench/panel_soak.sh [-m MINUTES] [-i SECONDS] [-w MINUTES] COMMAND [ARGS...]
#     -m  how long the command runs (default 60)
#     -i  seconds between samples (default 30)
#     -w  minutes left out of the slope, the start-up (default 5; also the reference for the 5 %)
# e.g. bench/panel_soak.sh -m 60 build-bench/apps/qph-panel/qph-panel --auto-operator \
#          --operator-delay 300 --sim-speed 4 --run-folder /tmp/soak-run
set -eu

minutes=60
interval=30
warmup=5
while [ $# -gt 0 ]; do
    case $1 in
    -m) minutes=$2; shift 2 ;;
    -i) interval=$2; shift 2 ;;
    -w) warmup=$2; shift 2 ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [-m MINUTES] [-i SECONDS] [-w MINUTES] COMMAND [ARGS...]" >&2; exit 2; }
[ "$minutes" -gt "$warmup" ] || { echo "$0: -m must be longer than the -w start-up" >&2; exit 2; }
[ "$interval" -ge 1 ] || { echo "$0: -i needs at least 1 second" >&2; exit 2; }

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QPH_MSGBOX_AUTOCLOSE=1
log=$(mktemp)
series=$(mktemp)
"$@" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -f "$log" "$series"' EXIT INT TERM
start=$(date +%s)
end=$(( start + minutes * 60 ))

field() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$pid/status"; }

echo "# seconds  VmRSS_kB"
next=$start
while [ "$next" -le "$end" ]; do
    while [ "$(date +%s)" -lt "$next" ]; do
        kill -0 "$pid" 2>/dev/null || { echo "$0: the command ended early:" >&2; cat "$log" >&2; exit 1; }
        sleep 1
    done
    rss=$(field VmRSS)
    line="$(( next - start )) $rss"
    echo "$line"
    echo "$line" >>"$series"
    next=$(( next + interval ))
done
hwm=$(field VmHWM)

# Least-squares slope over the samples after the start-up; the reference is the first sample at
# or after the start-up's end.
awk -v w="$(( warmup * 60 ))" -v hwm="$hwm" -v m="$minutes" -v wm="$warmup" '
$1 >= w {
    if (ref == "") ref = $2
    n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2; last = $2
}
END {
    slope = (n > 1) ? (n * sxy - sx * sy) / (n * sxx - sx * sx) * 60 : 0
    growth = 100 * (last - ref) / ref
    printf "resident at %d min: %.1f MB, at %d min: %.1f MB, change %+.1f %%\n", wm, ref / 1024, m, last / 1024, growth
    printf "slope after %d min: %+.1f kB per minute (%d samples)\n", wm, slope, n
    printf "peak resident: %.1f MB\n", hwm / 1024
    printf "end within 5 %% of %d min: %s\n", wm, (growth <= 5 && growth >= -5) ? "yes" : "no"
}' "$series"
