#!/usr/bin/env bash
# The panel ends when asked, whatever its controller does: here a server that sends each reply
# one byte a second, within the response timeout for every byte, so a block read takes about
# fifteen seconds. Asked by SIGTERM or by --seconds, the panel must end long before one read
# could finish; the bound below only catches a hang (the time itself is measured in
# bench/panel_end.sh).
set -euo pipefail
panel="$1" machine="" demo="$2" server="$3"
source "$(dirname "$0")/panel_and_machine.sh"

start_server "$work/server.log" /usr/bin/python3 "$server" --port 0 --fault drip --gap 1
project_on_port "$(listening_port "$work/server.log")"
sed -i -e 's/^response_timeout_ms = .*/response_timeout_ms = 1500/' \
       -e 's/^write_timeout_ms = .*/write_timeout_ms = 3000/' "$project"

failed=0
for how in signal seconds; do
    extra=()
    [[ "$how" == seconds ]] && extra=(--seconds 3)
    start=$(date +%s)
    QT_QPA_PLATFORM=offscreen "$panel" "$project" "${extra[@]}" --run-folder "$work/run-$how" \
        >"$work/out.txt" 2>"$work/err.txt" &
    panel_pid=$!
    if [[ "$how" == signal ]]; then
        # Well inside the first block read.
        sleep 3
        kill -TERM "$panel_pid"
    fi
    ended=""
    for _ in $(seq 200); do
        kill -0 "$panel_pid" 2>/dev/null || { ended=yes; break; }
        sleep 0.05
    done
    if [[ -z "$ended" ]]; then
        echo "$how: the panel did not end within 10 s of being asked"
        kill -KILL "$panel_pid"; failed=1
    fi
    status=0; wait "$panel_pid" || status=$?
    if [[ "$status" != 0 ]]; then
        echo "$how: the panel ended with status $status after $(( $(date +%s) - start )) s"
        cat "$work/err.txt"; failed=1
    fi
done
exit "$failed"
