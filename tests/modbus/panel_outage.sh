#!/usr/bin/env bash
# What the operator sees while a machine is gone: qph-machine killed while an OK request shows,
# restarted after a while. The banner covers the control within the staleness limit and a poll,
# the operator's press lands on it and no answer is written, the bar shows the link, and banner
# and bar clear once the machine is back.
set -euo pipefail
panel="$1" machine="$2" demo="$3"
source "$(dirname "$0")/panel_and_machine.sh"

start_machine 0 "$work/machine1.log"
port="$(listening_port "$work/machine1.log")"
project_on_port "$port"

# The operator answers 1.5 s after a key shows: the machine is gone before then.
QT_QPA_PLATFORM=offscreen timeout 40 "$panel" "$project" --auto-operator \
    --operator-delay 1500 --seconds 9 --run-folder "$work/run" >"$work/out.txt" 2>"$work/err.txt" &
panel_pid=$!
failed=0
wait_for 80 'M1 shows Antwort1 visible' || { echo "no OK request shown"; failed=1; }
kill -9 "$machine_pid"; wait "$machine_pid" 2>/dev/null || true
machine_pid=""
# The staleness limit (2 s) and a poll, and the page watch's look every 0.2 s.
wait_for 24 'M1 shows OutageBanner "M1: keine Verbindung seit [0-9:]*"' ||
    { echo "no banner within the staleness limit and a poll"; failed=1; }
sleep 2.5
start_machine "$port" "$work/machine2.log"
wait "$panel_pid" || { echo "qph-panel failed:"; cat "$work/out.txt" "$work/err.txt"; exit 1; }

# A press is delivered at once or not at all, so each answer written comes from a press that met
# a key: a press that met the banner (tried again every 0.1 s while it shows) wrote nothing.
blocked="$(grep -c 'operator cannot press Antwort1 (OK): covered by OutageBanner' "$work/out.txt" || true)"
presses="$(grep -c 'operator presses' "$work/out.txt" || true)"
written="$(grep -c 'answer written' "$work/out.txt" || true)"
echo "presses on the banner $blocked, presses on a key $presses, answers written $written"
[[ "$blocked" -ge 1 ]] || { echo "the operator's press never met the banner"; failed=1; }
[[ "$written" == "$presses" ]] || { echo "an answer was written without a press on its key"; failed=1; }
grep -q 'M1 shows OutageBanner hidden' "$work/out.txt" || { echo "the banner stays after the machine is back"; failed=1; }
grep -q 'panel shows links "M1: keine Verbindung seit [0-9:]*' "$work/out.txt" ||
    { echo "the bar does not show the lost link"; failed=1; }
[[ "$(grep 'panel shows links' "$work/out.txt" | tail -1)" == *'"M1: verbunden   M2: verbunden   M3: verbunden"' ]] ||
    { echo "the bar does not show the links back"; failed=1; }
# audit.log has a line for each answer written, and none for a press on the banner.
[[ "$(grep -Ec '[0-9] write "' "$work/run/audit.log" 2>/dev/null)" == "$written" ]] ||
    { echo "audit.log and the answers written differ"; failed=1; }
if [[ "$failed" != 0 ]]; then
    echo "--- panel"; cat "$work/out.txt"; echo "--- audit"; cat "$work/run/audit.log" 2>/dev/null || true
fi
exit "$failed"
