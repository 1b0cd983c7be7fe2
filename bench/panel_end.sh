#!/bin/sh
# How long the panel takes to end once asked, against a controller that sends its replies one
# byte a second (tests/modbus/faulty_server.py --fault drip, each byte within the response
# timeout, so a block read lasts about fifteen seconds): from SIGTERM, and from the end of
# --seconds, to the process's end; the longest of RUNS runs each (goal: 1 s). A closed window
# ends the panel by the same quit of its event loop as --seconds. Usage:
#   [RUNS=N] bench/panel_end.sh PANEL DEMO-PROJECT-FOLDER
# e.g. bench/panel_end.sh build-bench/apps/qph-panel/qph-panel build-bench/demo-plant
set -eu

runs=${RUNS:-3}
[ $# -eq 2 ] || { echo "usage: [RUNS=N] $0 PANEL DEMO-PROJECT-FOLDER" >&2; exit 2; }
panel=$1 demo=$2
here=$(cd "$(dirname "$0")" && pwd)
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
work=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT INT TERM

/usr/bin/python3 "$here/../tests/modbus/faulty_server.py" --port 0 --fault drip --gap 1 >"$work/server.log" &
server=$!
for _ in $(seq 100); do
    grep -q '^listening ' "$work/server.log" 2>/dev/null && break
    sleep 0.05
done
port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log")
[ -n "$port" ] || { echo "$0: the server does not listen" >&2; exit 1; }
project="$demo/project-modbus-end-$$.toml"
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"; rm -f "$project"' EXIT INT TERM
sed -e "s/^port = 1502$/port = $port/" -e 's/^response_timeout_ms = .*/response_timeout_ms = 1500/' \
    -e 's/^write_timeout_ms = .*/write_timeout_ms = 3000/' "$demo/project-modbus.toml" >"$project"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
longest_signal=-1 longest_seconds=-1
for _ in $(seq "$runs"); do
    "$panel" "$project" --run-folder "$work/run" >/dev/null 2>&1 &
    pid=$!
    sleep 3 # well inside a block read
    asked=$(now_ms)
    kill -TERM "$pid"
    wait "$pid" || true
    took=$(( $(now_ms) - asked ))
    [ "$took" -gt "$longest_signal" ] && longest_signal=$took

    # From the panel's last line, printed once its event loop has ended, to the end of its
    # output, which comes with the process's end (Qt's coarse timer may fire --seconds early,
    # so the start is no measure).
    { "$panel" "$project" --seconds 3 --run-folder "$work/run" 2>/dev/null || true; } | {
        quit=""
        while IFS= read -r line; do
            case "$line" in "qph-panel: "*) quit=$(now_ms) ;; esac
        done
        echo "$(( $(now_ms) - ${quit:?the panel printed no last line} ))"
    } >"$work/took"
    took=$(cat "$work/took")
    [ "$took" -gt "$longest_seconds" ] && longest_seconds=$took
done
echo "end after SIGTERM, longest of $runs: $longest_signal ms"
echo "end after --seconds, longest of $runs: $longest_seconds ms"
