#!/usr/bin/env bash
# The demo plant's trail, written by qph-panel with an operator answering, passes qph-audit
# verify; once one of its answers is changed, qph-audit names that line and fails.
#   audit_verify.sh PANEL AUDIT
set -euo pipefail
panel="$1"
audit="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

QT_QPA_PLATFORM=offscreen timeout 40 "$panel" --auto-operator --operator-delay 200 --sim-speed 4 --seconds 4 \
    --run-folder "$work/run" >"$work/out.txt" 2>"$work/err.txt" || {
    echo "qph-panel failed:"; cat "$work/out.txt" "$work/err.txt"; exit 1; }
trail="$work/run/audit.log"
[[ "$(wc -l <"$trail")" -ge 2 ]] || { echo "too few answers in the trail:"; cat "$trail"; exit 1; }

"$audit" verify "$trail" || { echo "the panel's own trail does not verify:"; cat "$trail"; exit 1; }

# The second answer's value changed by hand, its hash left as it was.
sed -i '2s/" \(8\|32\) delivered/" 40 delivered/' "$trail"
status=0
"$audit" verify "$trail" >"$work/verdict.txt" || status=$?
cat "$work/verdict.txt"
[[ "$status" == 1 ]] || { echo "a changed trail verified with status $status"; exit 1; }
grep -q ': line 2 does not fit the chain: it was changed' "$work/verdict.txt" || { echo "line 2 not named"; exit 1; }
