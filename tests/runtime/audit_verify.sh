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
[[ "$(grep -Ec '[0-9] write "' "$trail")" -ge 2 ]] || { echo "too few answers in the trail:"; cat "$trail"; exit 1; }

"$audit" verify "$trail" >"$work/verdict.txt" || { echo "the panel's own trail does not verify:"; cat "$trail"; exit 1; }
# A panel that started and closed leaves nothing unproven.
if grep -q 'cannot prove' "$work/verdict.txt"; then cat "$work/verdict.txt" "$trail"; exit 1; fi
# The panel kept this trail itself, under its own account (never the trail service's).
grep -q "^$trail: kept by the panel's own account ($(id -un)), which could rewrite it" "$work/verdict.txt" ||
    { echo "the verdict does not say who kept the trail:"; cat "$work/verdict.txt"; exit 1; }
cp "$trail" "$work/genuine.log"

# The second answer's value changed by hand, its hash left as it was.
second="$(grep -En '[0-9] write "' "$trail" | sed -n '2s/:.*//p')"
sed -i "${second}s/\" \\(8\\|32\\) delivered/\" 40 delivered/" "$trail"
status=0
"$audit" verify "$trail" >"$work/verdict.txt" || status=$?
cat "$work/verdict.txt"
[[ "$status" == 1 ]] || { echo "a changed trail verified with status $status"; exit 1; }
grep -q ": line $second does not fit the chain: it was changed" "$work/verdict.txt" || { echo "line $second not named"; exit 1; }

# Every hash computed again, as the panel's own account could, after the trail's second line
# and its last (the end line) were deleted: the chain fits, the seq does not, and the end is
# not proven.
prev="$(printf '0%.0s' {1..64})"
sed '2d;$d' "$work/genuine.log" | while IFS= read -r line; do
    text="${line% sha256:*}"
    prev="$(printf '%s\n%s' "$prev" "$text" | sha256sum | cut -d' ' -f1)"
    printf '%s sha256:%s\n' "$text" "$prev"
done >"$trail"
status=0
"$audit" verify "$trail" >"$work/verdict.txt" || status=$?
cat "$work/verdict.txt"
[[ "$status" == 1 ]] || { echo "a trail with a line deleted verified with status $status"; exit 1; }
grep -q ': line 2 does not fit the chain: it skips: seq 3 where seq 2 was due' "$work/verdict.txt" ||
    { echo "the gap not named"; exit 1; }
sed -i '2,$d' "$trail"
"$audit" verify "$trail" >"$work/verdict.txt" || { echo "the start line alone does not verify"; exit 1; }
grep -q "cannot prove the trail's end" "$work/verdict.txt" || { echo "the missing end not named"; cat "$work/verdict.txt"; exit 1; }
