#!/usr/bin/env bash
# What the operator sees while a machine is there but its values are not: a server whose block
# reads fail with an exception after a few good ones, while its writes would still work. The
# banner covers the control with the time the values stopped, the operator's press lands on
# it, and nothing reaches the server.
set -euo pipefail
panel="$1" machine="" demo="$2" server="$3"
source "$(dirname "$0")/panel_and_machine.sh"

# Three controllers read ten times a second each: 15 good reads last about half a second.
start_server "$work/server.log" /usr/bin/python3 "$server" --port 0 --fault read-exception --exception 4 --good 15
project_on_port "$(listening_port "$work/server.log")"

QT_QPA_PLATFORM=offscreen timeout 40 "$panel" "$project" --auto-operator \
    --operator-delay 1500 --seconds 4 --run-folder "$work/run" >"$work/out.txt" 2>"$work/err.txt" &
panel_pid=$!
failed=0
wait "$panel_pid" || { echo "qph-panel failed:"; cat "$work/out.txt" "$work/err.txt"; exit 1; }

grep -q 'M1 shows OutageBanner "M1: keine aktuellen Werte seit [0-9:]*"' "$work/out.txt" ||
    { echo "no banner for the values that are not current"; failed=1; }
grep -q 'panel shows links "M1: keine aktuellen Werte seit [0-9:]*' "$work/out.txt" ||
    { echo "the bar does not show the stale values"; failed=1; }
grep -q 'operator cannot press Antwort1 (OK): covered by OutageBanner' "$work/out.txt" ||
    { echo "the operator's press never met the banner"; failed=1; }
if grep -q 'answer written' "$work/out.txt" || grep -q ' write "' "$work/run/audit.log" 2>/dev/null || grep -q '^write ' "$work/server.log"; then
    echo "an answer went through the banner"; failed=1
fi
if [[ "$failed" != 0 ]]; then
    echo "--- panel"; cat "$work/out.txt"; echo "--- server"; cat "$work/server.log"
fi
exit "$failed"
