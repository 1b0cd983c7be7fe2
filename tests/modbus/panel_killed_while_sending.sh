#!/usr/bin/env bash
# A real panel killed with SIGKILL between an answer's `sending` line and its outcome: its
# controller takes the write and never confirms it, so the answer waits, and the panel dies
# waiting. The next panel on that trail records the answer as unconfirmed, naming the sending
# line's seq, and reports it in reports.log; the panel's own trail still verifies. Once with the
# panel's own trail, once with the trail service (SERVICE) keeping it.
#   panel_killed_while_sending.sh PANEL DEMO SERVER AUDIT SERVICE
set -euo pipefail
panel="$1" machine="" demo="$2" server="$3" audit="$4" service_program="$5"
source "$(dirname "$0")/panel_and_machine.sh"
source "$(dirname "$0")/../support/trail_service.sh"
pid=""
trap '[[ -z "$pid" ]] || kill -KILL "$pid" 2>/dev/null; [[ -z "$service" ]] || kill "$service" 2>/dev/null; [[ -n "$machine_pid" ]] && kill "$machine_pid" 2>/dev/null; rm -rf "$work"; rm -f "$project"' EXIT

# A controller asking for an answer, fresh for each run: one that took the answer asks no more.
fresh_controller() {
    [[ -z "$machine_pid" ]] || { kill "$machine_pid"; wait "$machine_pid" 2>/dev/null || true; }
    start_server "$work/server.log" /usr/bin/python3 "$server" --port 0 --fault silent-write
    project_on_port "$(listening_port "$work/server.log")"
    # Far longer than the test waits: the answer is still waiting when the panel is killed.
    sed -i 's/^write_timeout_ms = .*/write_timeout_ms = 60000/' "$project"
}

failed=0
killed_while_sending() { # killed_while_sending RUN LINES: LINES prints the trail's lines
    local run="$work/$1" lines="$2"
    QT_QPA_PLATFORM=offscreen "$panel" "$project" --auto-operator --operator-delay 200 --run-folder "$run" \
        >"$run.txt" 2>&1 &
    pid=$!
    for _ in $(seq 200); do
        grep -q '^write ' "$work/server.log" && "$lines" | grep -q ' sending write ' && break
        sleep 0.05
    done
    grep -q '^write ' "$work/server.log" || {
        echo "$1: no answer reached the controller:"; cat "$run.txt"; failed=1; return; }
    kill -KILL "$pid"; wait "$pid" 2>/dev/null || true; pid=""
    local sent
    sent="$("$lines" | sed -nE 's/^seq ([0-9]+) .* sending write .*/\1/p' | tail -n 1)"
    [[ -n "$sent" ]] || { echo "$1: no sending line:"; "$lines"; failed=1; return; }
    if "$lines" | grep -q " for seq $sent sha256:"; then echo "$1: the answer has an outcome already:"; "$lines"; failed=1; fi

    QT_QPA_PLATFORM=offscreen timeout 30 "$panel" "$project" --seconds 1 --run-folder "$run" >"$run-next.txt" 2>&1 || {
        echo "$1: the next panel failed:"; cat "$run-next.txt"; failed=1; return; }
    "$lines" | grep -Eq "^seq [0-9]+ [^ ]+ unconfirmed: the panel ended before the outcome for seq $sent sha256:" || {
        echo "$1: the next start does not record seq $sent as unconfirmed:"; "$lines"; failed=1; }
    grep -q "line seq $sent was sent, but the panel ended before its outcome" "$run/reports.log" || {
        echo "$1: the unconfirmed answer is not reported:"; cat "$run/reports.log"; failed=1; }
}

own_lines() { cat "$work/own/audit.log" 2>/dev/null; }
fresh_controller
killed_while_sending own own_lines
"$audit" verify "$work/own/audit.log" || { echo "the panel's own trail no longer verifies"; failed=1; }

start_service
fresh_controller
name_service "$project"
killed_while_sending service trails
[[ ! -e "$work/service/audit.log" ]] || { echo "the panel kept a trail of its own beside the service's"; failed=1; }
exit "$failed"
