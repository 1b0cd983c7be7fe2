#!/usr/bin/env bash
# The operator's press after an outage, on the real panel against a server of raw frames: the OK
# key shows, its machine's values stop being current (block reads failing, the server killed and
# started again on its port, or a heartbeat register that stands still), the press meets the banner and is tried again until the banner
# has gone; that press must be delivered, never refused as decided from values from before.
set -euo pipefail
panel="$1" machine="" demo="$2" server="$3"
source "$(dirname "$0")/panel_and_machine.sh"

# Three controllers read ten times a second each: 30 reads last about a second.
declare -A outages=(
    ["block reads fail"]="--fault read-exception --exception 6 --good 30 --bad 60"
    ["heartbeat stands still"]="--heartbeat 15 --still-after 30 --still-for 60"
    ["link lost"]=""
)
failed=0
for outage in "${!outages[@]}"; do
    # shellcheck disable=SC2086 # the server's arguments are words
    start_server "$work/server.log" /usr/bin/python3 "$server" --port 0 ${outages[$outage]}
    project_on_port "$(listening_port "$work/server.log")"
    if [[ "$outage" == heartbeat* ]]; then
        sed -i 's/^handshake = .*/&\nheartbeat = { register = 15, stale_after_ms = 500 }/' "$project"
    fi
    QT_QPA_PLATFORM=offscreen timeout 40 "$panel" "$project" --auto-operator \
        --operator-delay 1500 --seconds 6 --run-folder "$work/run" >"$work/out.txt" 2>"$work/err.txt" &
    panel_pid=$!
    if [[ "$outage" == "link lost" ]]; then
        port="$(listening_port "$work/server.log")"
        sleep 1
        kill -9 "$machine_pid"; wait "$machine_pid" 2>/dev/null || true
        mv "$work/server.log" "$work/server-before.log"
        sleep 1.5
        start_server "$work/server.log" /usr/bin/python3 "$server" --port "$port"
    fi
    wait "$panel_pid" || { echo "$outage: qph-panel failed:"; cat "$work/out.txt" "$work/err.txt"; exit 1; }
    kill "$machine_pid"; wait "$machine_pid" 2>/dev/null || true
    machine_pid=""

    bad=0
    grep -Eq 'M1 shows OutageBanner "M1: keine (aktuellen Werte|Verbindung) seit [0-9:]*"' "$work/out.txt" ||
        { echo "$outage: no banner"; bad=1; }
    grep -q 'M1 operator cannot press Antwort1 (OK): covered by OutageBanner' "$work/out.txt" ||
        { echo "$outage: the press never met the banner"; bad=1; }
    grep -q 'M1 shows OutageBanner hidden' "$work/out.txt" || { echo "$outage: the banner stays"; bad=1; }
    grep -q 'M1 operator presses Antwort1 (OK)' "$work/out.txt" || { echo "$outage: no press after the banner"; bad=1; }
    if grep 'answer written' "$work/out.txt" | grep -qv '(delivered)'; then
        echo "$outage: a press made once the banner had gone was not delivered"; bad=1
    fi
    grep -q 'answer written to .*bits_zs.*(delivered)' "$work/out.txt" || { echo "$outage: no answer delivered"; bad=1; }
    grep -q '^write 6 8' "$work/server.log" || { echo "$outage: the server has no answer"; bad=1; }
    if [[ "$bad" != 0 ]]; then
        echo "--- $outage: panel"; cat "$work/out.txt"; failed=1
    fi
    rm -rf "$work/run"
done
exit "$failed"
