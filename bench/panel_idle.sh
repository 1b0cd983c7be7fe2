#!/bin/sh
# The panel idle: CPU share of one core over 60 s (after 5 s of start-up) and resident memory
# after 1 and after 10 minutes, read from /proc. Usage:
#   bench/panel_idle.sh [-m MINUTES] COMMAND [ARGS...]
# e.g. QT_QPA_PLATFORM=offscreen bench/panel_idle.sh build-bench/apps/qph-panel/qph-panel --no-simulator
set -eu

minutes=10
if [ "${1:-}" = "-m" ]; then
    minutes=$2
    shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [-m MINUTES] COMMAND [ARGS...]" >&2; exit 2; }
[ "$minutes" -ge 1 ] || { echo "$0: -m needs at least 1 minute" >&2; exit 2; }

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QPH_MSGBOX_AUTOCLOSE=1
log=$(mktemp)
"$@" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -f "$log"' EXIT INT TERM
start=$(date +%s)

alive() { kill -0 "$pid" 2>/dev/null; }
# utime + stime in clock ticks: fields 14 and 15 of /proc/PID/stat, counted after the command
# name, which may hold blanks.
ticks() { sed 's/^.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }
field() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$pid/status"; }
wait_until() { # seconds since start
    while [ $(( $(date +%s) - start )) -lt "$1" ]; do
        alive || { echo "$0: the command ended early:" >&2; cat "$log" >&2; exit 1; }
        sleep 1
    done
}

hz=$(getconf CLK_TCK)
wait_until 5
t0=$(ticks)
wait_until 65
t1=$(ticks)
rss1=$(field VmRSS)
wait_until $(( minutes * 60 ))
rssN=$(field VmRSS)
hwm=$(field VmHWM)

awk -v t="$(( t1 - t0 ))" -v hz="$hz" -v r1="$rss1" -v rn="$rssN" -v hwm="$hwm" -v m="$minutes" 'BEGIN {
    printf "cpu share of one core over 60 s: %.2f %%\n", 100 * t / hz / 60
    printf "resident after 1 min: %.1f MB, after %d min: %.1f MB, growth %.1f %%\n", r1 / 1024, m, rn / 1024, 100 * (rn - r1) / r1
    printf "peak resident: %.1f MB\n", hwm / 1024
}'
