#!/usr/bin/env bash
# A real panel killed with SIGKILL while an operator is signed in: nothing of it could write a
# sign-out, so the next panel on that trail records that the last session ended without one,
# after the sign-in and before its own start, and the chain still verifies. The operator signs
# in through the bar's dialog and PAM (pam_wrapper's test accounts, tests/access).
#   killed_while_signed_in.sh PANEL DEMO AUDIT
set -euo pipefail
panel="$1" demo="$2" audit="$3"
work="$(mktemp -d)"
pid=""
trap '[[ -z "$pid" ]] || kill -KILL "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
trail="$work/run/audit.log"
source "$(dirname "$0")/../support/wait_for_line.sh"

echo shift-secret | QT_QPA_PLATFORM=offscreen "$panel" "$demo" --sign-in-as mara --run-folder "$work/run" \
    >"$work/first.txt" 2>&1 &
pid=$!
wait_for_line "$trail" ' sign-in "mara" sha256:' || {
    echo "mara never signed in:"; cat "$trail" "$work/first.txt"; exit 1; }
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
pid=""
if grep -q 'sign-out\|panel closed' "$trail"; then echo "a killed panel wrote its end:"; cat "$trail"; exit 1; fi

QT_QPA_PLATFORM=offscreen timeout 30 "$panel" "$demo" --seconds 1 --run-folder "$work/run" >"$work/second.txt" 2>&1 || {
    echo "the next panel failed:"; cat "$work/second.txt"; exit 1; }
# The killed session's last line, then the mark of its missing end, then the next start.
records="$(sed -E 's/^seq [0-9]+ [^ ]+ //; s/ sha256:[0-9a-f]+$//' "$trail")"
grep -A2 '^sign-in "mara"$' <<<"$records" | tr '\n' '|' |
    grep -q '^sign-in "mara"|the last session ended without a sign-out/end|panel started: ' || {
    echo "the next start does not record the missing sign-out after the sign-in:"; cat "$trail"; exit 1; }
"$audit" verify "$trail" || { echo "the trail no longer verifies"; exit 1; }
