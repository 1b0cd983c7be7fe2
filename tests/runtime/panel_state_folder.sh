#!/usr/bin/env bash
# The build's qph-panel without a project, started from another folder: it opens the build tree's
# demo plant, and the demo's run data (the seeded error log, the audit trail) goes to the user's
# state folder, created on first start, never into the project folder.
#   panel_state_folder.sh PANEL DEMO
set -euo pipefail
panel="$1"
demo="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
state="$work/state/QuenloParameterHandling/demo-plant"

(cd "$work" && XDG_STATE_HOME="$work/state" QT_QPA_PLATFORM=offscreen timeout 40 "$panel" --auto-operator \
    --operator-delay 200 --sim-speed 4 --seconds 4 >"$work/out.txt" 2>"$work/err.txt") || {
    echo "qph-panel failed:"; cat "$work/out.txt" "$work/err.txt"; exit 1; }
failed=0
grep -q ' M1 shows Auftrag ' "$work/out.txt" || { echo "the demo plant did not open"; failed=1; }
[[ -s "$state/drive_c/RuzuzEdodad/qph_errors.log" ]] || { echo "no error log seeded in $state"; failed=1; }
grep -Eq ' delivered by "anyone" for seq [0-9]+ sha256:[0-9a-f]{64}$' "$state/audit.log" 2>/dev/null || { echo "no delivered answer in $state/audit.log"; failed=1; }
[[ ! -e "$demo/run" ]] || { echo "run data inside the project folder: $demo/run"; failed=1; }
[[ "$(ls -A "$work")" == "$(printf 'err.txt\nout.txt\nstate')" ]] || { echo "written where it started: $(ls -A "$work")"; failed=1; }
if [[ $failed -ne 0 ]]; then
    cat "$work/out.txt"
    exit 1
fi
