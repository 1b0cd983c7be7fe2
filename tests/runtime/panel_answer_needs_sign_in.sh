#!/usr/bin/env bash
# The demo plant without its [access] table, as a new project starts: answers need a signed-in
# operator. The operator answers without signing in; no answer reaches a machine,
# each press is in the audit trail as refused, and the control reports why under its key's name.
#   panel_answer_needs_sign_in.sh PANEL DEMO
source "$(dirname "$0")/panel_on_demo_copies.sh" "$@"

cp -r "$demo" "$work/plant"
sed -i '/^\[access\]/,$d' "$work/plant/project.toml"
QT_QPA_PLATFORM=offscreen timeout 40 "$panel" "$work/plant" --auto-operator --operator-delay 200 --sim-speed 4 \
    --seconds 4 --run-folder "$work/run" >"$work/out.txt" 2>"$work/err.txt" || {
    echo "qph-panel failed:"; cat "$work/out.txt" "$work/err.txt"; exit 1; }

grep -Eq ' M1 operator presses Antwort[12] ' "$work/out.txt" || { echo "the operator never answered"; failed=1; }
if grep -q ' answer written to .*(delivered)$\| took OK from ' "$work/out.txt"; then
    echo "an answer reached a machine:"; grep ' answer written to \| took OK from ' "$work/out.txt"; failed=1
fi
refused='write "Ch1\.M1_T_rezept<\.mM1_mw_ph_bits_zs>" (8|32) refused: "sign in to answer" by "anyone" sha256:[0-9a-f]{64}$'
grep -Eq "$refused" "$work/run/audit.log" || { echo "no refused answer in the audit trail:"; cat "$work/run/audit.log"; failed=1; }
if grep -q ' delivered by ' "$work/run/audit.log"; then
    echo "an answer delivered:"; cat "$work/run/audit.log"; failed=1
fi
grep -Eq 'report 70 "sign in to answer" "VariableAccess" .*Antwort[12]"' "$work/run/reports.log" ||
    { echo "the refusal is not reported under the key's name:"; cat "$work/run/reports.log"; failed=1; }
exit "$failed"
