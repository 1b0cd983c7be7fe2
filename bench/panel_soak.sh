#!/bin/sh
# The panel over a long run: resident memory (VmRSS from /proc/PID/status) sampled every few
# seconds, printed as it goes, then the slope after the first minutes and whether the end lies
# within 5 % of the figure at 5 minutes. Beside it RssAnon, the process's own memory: VmRSS also
# counts the pages of its libraries and fonts, which the kernel takes back whenever other
# processes need the memory and reads again when they are used, so that it moves with the
# machine's load. Usage:
#   bench/panel_soak.sh [-m MINUTES] [-i SECONDS] [-w MINUTES] [-j] COMMAND [ARGS...]
#     -m  how long the command runs (default 60)
#     -i  seconds between samples (default 30)
#     -w  minutes left out of the slope, the start-up (default 5; also the reference for the 5 %)
#     -j  a system journal that takes every line (bench/journal_sink.py), in a mount namespace of
#         the command's own (root only): for a machine without journald, where the panel would
#         keep each trail line it cannot send, up to its bound
# e.g. bench/panel_soak.sh -m 60 build-bench/apps/qph-panel/qph-panel --auto-operator \
#          --operator-delay 300 --sim-speed 4 --run-folder /tmp/soak-run
set -eu

minutes=60
interval=30
warmup=5
journal=false
while [ $# -gt 0 ]; do
    case $1 in
    -m) minutes=$2; shift 2 ;;
    -i) interval=$2; shift 2 ;;
    -w) warmup=$2; shift 2 ;;
    -j) journal=true; shift ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [-m MINUTES] [-i SECONDS] [-w MINUTES] [-j] COMMAND [ARGS...]" >&2; exit 2; }
[ "$minutes" -gt "$warmup" ] || { echo "$0: -m must be longer than the -w start-up" >&2; exit 2; }
[ "$interval" -ge 1 ] || { echo "$0: -i needs at least 1 second" >&2; exit 2; }

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QPH_MSGBOX_AUTOCLOSE=1
log=$(mktemp)
series=$(mktemp)
if $journal; then
    # unshare execs the shell, and the shell the command, so that $! stays the command's process.
    sink="$(cd "$(dirname "$0")" && pwd)/journal_sink.py"
    unshare -m --propagation private sh -c '
        mkdir -p /run/systemd/journal && mount -t tmpfs -o mode=0755 qph-journal /run/systemd/journal || exit 1
        "$0" /run/systemd/journal/socket &
        while [ ! -S /run/systemd/journal/socket ]; do sleep 0.1; done
        exec "$@"' "$sink" "$@" >"$log" 2>&1 &
else
    "$@" >"$log" 2>&1 &
fi
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -f "$log" "$series"' EXIT INT TERM
start=$(date +%s)
end=$(( start + minutes * 60 ))

field() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$pid/status"; }

echo "# seconds  VmRSS_kB  RssAnon_kB"
next=$start
while [ "$next" -le "$end" ]; do
    while [ "$(date +%s)" -lt "$next" ]; do
        kill -0 "$pid" 2>/dev/null || { echo "$0: the command ended early:" >&2; cat "$log" >&2; exit 1; }
        sleep 1
    done
    line="$(( next - start )) $(field VmRSS) $(field RssAnon)"
    echo "$line"
    echo "$line" >>"$series"
    next=$(( next + interval ))
done
hwm=$(field VmHWM)

# Least-squares slope over the samples after the start-up; the reference is the first sample at
# or after the start-up's end.
summary() {
    awk -v w="$(( warmup * 60 ))" -v m="$minutes" -v wm="$warmup" -v col="$1" -v what="$2" '
    $1 >= w {
        if (ref == "") ref = $col
        n++; sx += $1; sy += $col; sxx += $1 * $1; sxy += $1 * $col; last = $col
    }
    END {
        slope = (n > 1) ? (n * sxy - sx * sy) / (n * sxx - sx * sx) * 60 : 0
        growth = 100 * (last - ref) / ref
        printf "%s at %d min: %.1f MB, at %d min: %.1f MB, change %+.1f %%\n", what, wm, ref / 1024, m, last / 1024, growth
        printf "%s slope after %d min: %+.1f kB per minute (%d samples)\n", what, wm, slope, n
        printf "%s end within 5 %% of %d min: %s\n", what, wm, (growth <= 5 && growth >= -5) ? "yes" : "no"
    }' "$series"
}
summary 2 resident
summary 3 "own (RssAnon)"
echo "peak resident: $(awk -v k="$hwm" 'BEGIN { printf "%.1f", k / 1024 }') MB"
