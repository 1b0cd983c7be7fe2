#!/usr/bin/env bash
# qph-panel and qph-machine as two programs on one loopback socket: the demo plant's Modbus
# configuration, an operator who answers every request, and the machine restarted once on its
# port. Every answer the panel wrote as delivered reached the machine; the outage is reported.
set -euo pipefail
panel="$1" machine="$2" demo="$3"
source "$(dirname "$0")/panel_and_machine.sh"

start_machine 0 "$work/machine1.log"
port="$(listening_port "$work/machine1.log")"
project_on_port "$port"

QT_QPA_PLATFORM=offscreen timeout 40 "$panel" "$project" --auto-operator --operator-delay 200 \
    --seconds 6 --run-folder "$work/run" >"$work/out.txt" 2>"$work/err.txt" &
panel_pid=$!
sleep 2.5
kill -9 "$machine_pid"; wait "$machine_pid" 2>/dev/null || true
sleep 1
start_machine "$port" "$work/machine2.log"
wait "$panel_pid" || { echo "qph-panel failed:"; cat "$work/out.txt" "$work/err.txt"; exit 1; }
kill "$machine_pid"; wait "$machine_pid" 2>/dev/null || true
machine_pid=""

failed=0
delivered="$(grep -Ec ' delivered by "anyone" for seq [0-9]+ sha256:[0-9a-f]{64}$' "$work/run/audit.log" || true)"
received="$(cat "$work/machine1.log" "$work/machine2.log" | grep -c -E '^M[0-9] answer [0-9]+: (OK|Repeat), ' || true)"
echo "answers delivered $delivered, received by the machine $received"
[[ "$delivered" -ge 2 ]] || { echo "too few answers delivered"; failed=1; }
[[ "$delivered" == "$received" ]] || { echo "delivered and received answers differ"; failed=1; }
if grep -q 'unexpected answer\|changed other bits' "$work/machine1.log" "$work/machine2.log"; then
    echo "the machine got an answer it did not ask for"; failed=1
fi
grep -q '"Controller 127\.0\.0\.1:'"$port"' unreachable: .*"ModbusChannel" ".*Timer_Timer"' "$work/run/reports.log" ||
    { echo "the outage is not reported under Timer_Timer"; failed=1; }
grep -q '^M1 answer 1: OK' "$work/machine2.log" || { echo "no answer after the restart"; failed=1; }
if [[ "$failed" != 0 ]]; then
    echo "--- panel"; cat "$work/out.txt"; echo "--- audit"; cat "$work/run/audit.log"
    echo "--- machine"; cat "$work/machine1.log" "$work/machine2.log"
fi
exit "$failed"
