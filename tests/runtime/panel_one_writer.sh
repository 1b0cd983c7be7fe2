#!/usr/bin/env bash
# One writer per trail: a second panel on a run folder another panel runs on refuses to start,
# naming the first, with exit status 75; once the first has ended, a panel starts there again.
#   panel_one_writer.sh PANEL
set -euo pipefail
panel="$1"
work="$(mktemp -d)"
first=""
source "$(dirname "$0")/../support/wait_for_line.sh"
trap '[[ -z "$first" ]] || kill "$first" 2>/dev/null || true; rm -rf "$work"' EXIT

QT_QPA_PLATFORM=offscreen "$panel" --seconds 8 --run-folder "$work/run" >"$work/first.txt" 2>&1 &
first=$!
wait_for_line "$work/run/audit.lock" "^pid $first, started " || {
    echo "the first panel did not take the trail's lock:"; cat "$work/run/audit.lock" "$work/first.txt"; exit 1; }

status=0
QT_QPA_PLATFORM=offscreen timeout 20 "$panel" --seconds 1 --run-folder "$work/run" >"$work/second.txt" 2>&1 || status=$?
cat "$work/second.txt"
[[ "$status" == 75 ]] || { echo "the second panel ended with status $status, not 75"; exit 1; }
grep -q "run folder is in use by another panel (\"pid $first, started 20" "$work/second.txt" || {
    echo "the refusal does not name the first panel (pid $first)"; exit 1; }

wait "$first" || { echo "the first panel failed:"; cat "$work/first.txt"; exit 1; }
first=""
QT_QPA_PLATFORM=offscreen timeout 20 "$panel" --seconds 1 --run-folder "$work/run" >"$work/third.txt" 2>&1 || {
    echo "no panel starts after the first has ended:"; cat "$work/third.txt"; exit 1; }
