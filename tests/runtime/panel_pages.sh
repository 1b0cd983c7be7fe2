#!/usr/bin/env bash
# qph-panel on the demo plant's Designer pages without a display: the page of machines 1 and 2,
# then the page of machine 3. Both controls of the first page follow their own machines, and
# the switch terminates them cleanly before machine 3's control takes over.
set -euo pipefail
panel="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

QT_QPA_PLATFORM=offscreen timeout 40 "$panel" --auto-operator --operator-delay 500 --sim-speed 4 --seconds 12 \
    --page "M1 + M2" --page 3 --run-folder "$work/run" --snapshots "$work/snapshots" \
    >"$work/out.txt" 2>"$work/err.txt" || {
    echo "qph-panel failed:"; cat "$work/out.txt" "$work/err.txt"; exit 1; }

failed=0
fail() { echo "$1"; failed=1; }
# The number of the first transcript line after line $2 that matches $1 (0 when none).
line_after() {
    local n
    n="$(tail -n +"$(($2 + 1))" "$work/out.txt" | grep -n -E -m1 -e "$1" | cut -d: -f1 || true)"
    echo "$((n ? n + $2 : 0))"
}

opened="$(line_after ' panel opens page M1 \+ M2 \(controls following M1, M2\)$' 0)"
switched="$(line_after ' panel opens page M3 \(controls following M3\)$' "$opened")"
((opened)) || fail "the page of machines 1 and 2 did not open"
((switched)) || fail "the page of machine 3 did not open after it"
before() { (($1 && $1 < switched)); }

# The number of the last transcript line up to line $2 that matches $1 (0 when none).
line_before() {
    local n
    n="$(head -n "$2" "$work/out.txt" | grep -n -E -e "$1" | tail -n 1 | cut -d: -f1 || true)"
    echo "$((n ? n : 0))"
}

# Each control shows the order its own machine loads (the text of order n is "471n – ..."), and
# the operator's answer on it goes to its own machine's bits_zs. The machines run from the
# panel's start, so the order a machine has when its page opens may have come just before.
for m in M1 M2; do
    loads=" $m loads the parameter set of order [1-4]$"
    at="$(line_after "$loads" "$opened")"
    before "$at" || at="$(line_before "$loads" "$opened")"
    if ((at == 0)) || ! before "$at"; then fail "$m loaded no order before its page closed"; continue; fi
    order="$(sed -n "${at}p" "$work/out.txt" | grep -o '[1-4]$')"
    shown_from=$((at > opened ? at : opened))
    before "$(line_after " $m shows Auftrag \"471$order " "$shown_from")" ||
        fail "the $m control does not show $m's order $order"
    before "$(line_after " $m answer written to Ch1\.${m}_T_rezept<\.m${m}_mw_ph_bits_zs>: (8|32) \(delivered\)$" "$opened")" ||
        fail "no answer of the $m control reached $m"
done

# After the switch only machine 3's control is on the panel and follows its machine.
((switched)) && [[ "$(line_after ' M3 shows Auftrag ' "$switched")" != 0 ]] || fail "the M3 control shows nothing"
if ((switched)) && tail -n +"$switched" "$work/out.txt" | grep -Eq ' M[12] (shows|operator presses) '; then
    fail "a control of the closed page is still on the panel"
fi

# The old controls terminated without a fault: nothing was reported.
# Where no system log runs (a build machine), the panel says that the journal did not get its
# trail's lines; nothing else may be reported.
if grep -v 'fallback "The system journal ' "$work/run/reports.log" | grep -q .; then
    echo "unexpected reports:"; cat "$work/run/reports.log"; failed=1
fi
# The window fills the 1280 x 1024 screen whatever the page: the two controls of the 800-pixel
# page stacked, machine 3's page as wide as the screen.
png_size() { # a PNG's width and height: the big-endian words at bytes 16 and 20 of its header
    od -An -tu1 -j16 -N8 "$1" | awk '{ print ($1 * 16777216 + $2 * 65536 + $3 * 256 + $4) "x" ($5 * 16777216 + $6 * 65536 + $7 * 256 + $8) }'
}
sizes="$(for png in "$work/snapshots"/page-*.png; do png_size "$png"; done | sort -u | tr '\n' ' ')"
[[ "$sizes" == "1280x1024 " ]] || fail "snapshots not of the 1280 x 1024 screen (sizes: $sizes)"
# Both pages fit that screen, so neither tells of a page larger than it.
if grep -q 'larger\|taller\|wider' "$work/err.txt" "$work/out.txt"; then fail "a page of the demo does not fit at 1280"; fi

if ((failed)); then
    echo "--- transcript"; cat "$work/out.txt"; echo "--- stderr"; cat "$work/err.txt"
fi
exit "$failed"
