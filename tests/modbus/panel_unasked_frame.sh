#!/usr/bin/env bash
# A server that sends an old read reply once more, unasked: the panel resets that link and says
# so in reports.log; a banner shows at most while the reconnect lasts, since an answer would be
# refused until the new link has been read, and lifts again; every answer still reaches the server
# and is audited as what it was, never as another frame's reply.
set -euo pipefail
panel="$1" machine="" demo="$2" server="$3"
source "$(dirname "$0")/panel_and_machine.sh"

start_server "$work/server.log" /usr/bin/python3 "$server" --port 0 --fault replay --good 20
port="$(listening_port "$work/server.log")"
project_on_port "$port"

QT_QPA_PLATFORM=offscreen timeout 40 "$panel" "$project" --auto-operator \
    --operator-delay 1500 --seconds 5 --run-folder "$work/run" >"$work/out.txt" 2>"$work/err.txt" || {
    echo "qph-panel failed:"; cat "$work/out.txt" "$work/err.txt"; exit 1; }
failed=0
grep -q '^replay$' "$work/server.log" || { echo "the server sent no frame unasked"; failed=1; }
grep -Eq "link \"Controller 127\.0\.0\.1:$port( unit [23])?: invalid reply \([0-9]+ bytes that answer no request\), link reset \(1 time\)\"" \
    "$work/run/reports.log" || { echo "reports.log does not tell of the reset:"; cat "$work/run/reports.log"; failed=1; }
last_banner="$(grep 'shows OutageBanner' "$work/out.txt" | tail -1 || true)"
if [[ -n "$last_banner" && "$last_banner" != *"OutageBanner hidden" ]]; then
    echo "the banner stayed after the reconnect: $last_banner"; failed=1
fi
if grep -q 'shows OutageBanner "M1: keine Verbindung' "$work/out.txt"; then
    echo "a reset link shown as no connection"; failed=1
fi
grep -q ' write "' "$work/run/audit.log" && grep -q '^write ' "$work/server.log" ||
    { echo "no answer went through"; failed=1; }
if grep -q 'function code' "$work/run/audit.log"; then echo "an answer audited with another frame's reply:"; grep 'function code' "$work/run/audit.log"; failed=1; fi
if [[ "$failed" != 0 ]]; then
    echo "--- panel"; cat "$work/out.txt"; echo "--- server"; cat "$work/server.log"
fi
exit "$failed"
