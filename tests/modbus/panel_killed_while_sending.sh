#!/usr/bin/env bash
# A real panel killed with SIGKILL between an answer's `sending` line and its outcome: its
# controller takes the write and never confirms it, so the answer waits, and the panel dies
# waiting. The next panel on that trail records the answer as unconfirmed, naming the sending
# line's seq, reports it in reports.log, and the chain still verifies.
#   panel_killed_while_sending.sh PANEL DEMO SERVER AUDIT
set -euo pipefail
panel="$1" machine="" demo="$2" server="$3" audit="$4"
source "$(dirname "$0")/panel_and_machine.sh"
pid=""
trap '[[ -z "$pid" ]] || kill -KILL "$pid" 2>/dev/null; [[ -n "$machine_pid" ]] && kill "$machine_pid" 2>/dev/null; rm -rf "$work"; rm -f "$project"' EXIT

start_server "$work/server.log" /usr/bin/python3 "$server" --port 0 --fault silent-write
project_on_port "$(listening_port "$work/server.log")"
# Far longer than the test waits: the answer is still waiting when the panel is killed.
sed -i 's/^write_timeout_ms = .*/write_timeout_ms = 60000/' "$project"
trail="$work/run/audit.log"

QT_QPA_PLATFORM=offscreen "$panel" "$project" --auto-operator --operator-delay 200 --run-folder "$work/run" \
    >"$work/out.txt" 2>&1 &
pid=$!
for _ in $(seq 200); do
    grep -q ' sending write ' "$trail" 2>/dev/null && grep -q '^write ' "$work/server.log" && break
    sleep 0.05
done
grep -q '^write ' "$work/server.log" || { echo "no answer reached the controller:"; cat "$work/out.txt" "$trail"; exit 1; }
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
pid=""
sent="$(sed -nE 's/^seq ([0-9]+) .* sending write .*/\1/p' "$trail" | head -1)"
[[ -n "$sent" ]] || { echo "no sending line:"; cat "$trail"; exit 1; }
if grep -q " for seq $sent sha256:" "$trail"; then echo "the answer has an outcome already:"; cat "$trail"; exit 1; fi

QT_QPA_PLATFORM=offscreen timeout 30 "$panel" "$project" --seconds 1 --run-folder "$work/run" >"$work/next.txt" 2>&1 || {
    echo "the next panel failed:"; cat "$work/next.txt"; exit 1; }
failed=0
grep -Eq "^seq [0-9]+ [^ ]+ unconfirmed: the panel ended before the outcome for seq $sent sha256:" "$trail" || {
    echo "the next start does not record seq $sent as unconfirmed:"; cat "$trail"; failed=1; }
grep -q "line seq $sent was sent, but the panel ended before its outcome" "$work/run/reports.log" || {
    echo "the unconfirmed answer is not reported:"; cat "$work/run/reports.log"; failed=1; }
"$audit" verify "$trail" || { echo "the trail no longer verifies"; failed=1; }
exit "$failed"
