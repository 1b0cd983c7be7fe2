#!/usr/bin/env bash
# qph-panel started by its name through PATH, from a folder that is not its own, and by a user who
# is not root: the control still goes by its library's name, so every text is the project's
# (never a "@…" identifier) and every picture loads.
#   panel_started_by_name.sh PANEL PROJECT
set -euo pipefail
panel="$1"
project="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# As root the second run drops to nobody; a normal user runs both as themselves.
as_user=()
if [[ "$(id -u)" -eq 0 ]]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

failed=0
run_by_name() { # run_by_name LABEL [PREFIX...]
    local label="$1"
    shift
    mkdir -p "$work/$label/run"
    [[ $# -eq 0 ]] || chown -R nobody:nogroup "$work/$label"
    if ! (cd / && "$@" env HOME="$work/$label" PATH="$(dirname "$panel"):$PATH" QT_QPA_PLATFORM=offscreen \
        timeout 40 qph-panel "$project" --seconds 3 --sim-speed 4 --run-folder "$work/$label/run" \
        >"$work/$label/out.txt" 2>"$work/$label/err.txt"); then
        echo "$label: qph-panel failed"; cat "$work/$label/out.txt" "$work/$label/err.txt"; failed=1; return
    fi
    grep -q ' M1 shows ' "$work/$label/out.txt" || { echo "$label: the control showed nothing"; failed=1; }
    if grep -E ' shows .*"@' "$work/$label/out.txt"; then
        echo "$label: a text was shown as its identifier"; failed=1
    fi
    if grep -h 'can not be loaded' "$work/$label/err.txt" "$work/$label/run/reports.log" 2>/dev/null; then
        echo "$label: a picture did not load"; failed=1
    fi
}

run_by_name through-path
run_by_name normal-user "${as_user[@]}"
exit "$failed"
