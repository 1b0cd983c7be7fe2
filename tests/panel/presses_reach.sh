#!/usr/bin/env bash
# The panel's own operator on pages taller than the window: every press its event lines report
# reaches the control, whose answer then reaches the machine; none is reported without.
# Usage: presses_reach.sh QPH-PANEL DEMO-PLANT
set -euo pipefail
panel="$1" demo="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The demo with its page of slots holding machines 1 and 2, one below the other.
cp -r "$demo" "$work/two-slots"
sed -i 's/^slots = \[{ maschine = 1 }\]$/slots = [{ maschine = 1 }, { maschine = 2 }]/' "$work/two-slots/project.toml"
grep -q '^slots = \[{ maschine = 1 }, { maschine = 2 }\]$' "$work/two-slots/project.toml" || { echo "no page of slots to change"; exit 1; }

failed=0
run() { # run NAME PROJECT WIDTH PAGE
    local out="$work/$1.txt"
    QT_QPA_PLATFORM=offscreen timeout 40 "$panel" "$2" --resolution "$3" --page "$4" --auto-operator \
        --operator-delay 300 --sim-speed 4 --seconds 8 --run-folder "$work/run-$1" >"$out" 2>"$work/$1.err" || {
        echo "$1: qph-panel failed:"; cat "$out" "$work/$1.err"; failed=1; return; }
    for m in M1 M2; do
        local presses written
        presses="$(grep -c " $m operator presses " "$out" || true)"
        written="$(grep -c " $m answer written to .*(delivered)$" "$out" || true)"
        if [[ "$presses" == 0 || "$presses" != "$written" ]]; then
            echo "$1: $m pressed $presses times, $written answers delivered"; failed=1
        fi
    done
    if grep -q "operator's press on .* did not reach\|operator cannot press" "$out"; then
        echo "$1: a press did not reach its key:"; grep "did not reach\|cannot press" "$out"; failed=1
    fi
}
run form-800 "$demo" 800 "M1 + M2"
run form-1024 "$demo" 1024 "M1 + M2"
run slots-1280 "$work/two-slots" 1280 1
exit "$failed"
