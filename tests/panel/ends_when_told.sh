#!/usr/bin/env bash
# A running panel told to stop (SIGTERM, SIGINT, SIGHUP) ends as when its window closes: status 0
# and its closing summary, not killed by the signal.
set -euo pipefail
panel="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
for signal in TERM INT HUP; do
    QT_QPA_PLATFORM=offscreen "$panel" --run-folder "$work/run" --seconds 60 >"$work/out.txt" 2>"$work/err.txt" &
    pid=$!
    # Running once its first page has opened.
    for _ in $(seq 200); do
        grep -aq 'panel opens page' "$work/out.txt" && break
        sleep 0.1
    done
    kill "-$signal" "$pid"
    status=0
    wait "$pid" || status=$?
    if [[ "$status" != 0 ]] || ! grep -aq '^qph-panel: [0-9]* events' "$work/out.txt"; then
        echo "SIG$signal: status $status"; tail -5 "$work/err.txt"; failed=1
    fi
done
exit "$failed"
