#!/usr/bin/env bash
# qph-panel on the screen of its width class: a page larger than the screen is told at load, on
# standard error, in the transcript and as a note on the panel, and scrolls inside a window of the
# screen's size; a desktop's QT_FONT_DPI does not grow the panel past its screen.
source "$(dirname "$0")/panel_on_demo_copies.sh" "$@"

png_size() { # a PNG's width and height: the big-endian words at bytes 16 and 20 of its header
    od -An -tu1 -j16 -N8 "$1" | awk '{ print ($1 * 16777216 + $2 * 65536 + $3 * 256 + $4) "x" ($5 * 16777216 + $6 * 65536 + $7 * 256 + $8) }'
}

# run NAME SIZE EXPECTED-STDERR-LINE [ENV...] -- PANEL-ARGS...: the panel on a fresh copy of the
# demo in $p (first broken by $break, when set) must write only snapshots of SIZE and a line
# matching the extended regular expression. The page area's height is the screen's less the bar's.
run() {
    local name="$1" size="$2" expected="$3"
    shift 3
    local env=()
    while [[ "$1" != -- ]]; do env+=("$1"); shift; done
    shift
    local p="$work/$name"
    cp -r "$demo" "$p" && rm -rf "$p/run"
    (cd "$p" && eval "${break:-true}") || { echo "$name: the case cannot be set up"; failed=1; return; }
    env QT_QPA_PLATFORM=offscreen "${env[@]}" timeout 30 "$panel" "$p" --no-simulator --seconds 1.5 \
        --run-folder "$p/run" --snapshots "$p/snapshots" "$@" >"$p/out.txt" 2>"$p/err.txt" || {
        echo "$name: qph-panel failed"; cat "$p/out.txt" "$p/err.txt"; failed=1; return; }
    local sizes
    sizes="$(for png in "$p/snapshots"/page-*.png; do png_size "$png"; done | sort -u | tr '\n' ' ')"
    [[ "$sizes" == "$size " ]] || { echo "$name: snapshots of $sizes, expected $size"; failed=1; }
    grep -q -E -x -e "qph-panel: $expected" "$p/err.txt" || {
        echo "$name: expected on stderr: qph-panel: $expected"; cat "$p/err.txt"; failed=1; }
}

area='page area: drag the page to see the rest\.'
break="sed -i 's|<width>747</width><height>848</height>|<width>1490</width><height>426</height>|; s|<x>5</x><y>427</y>|<x>748</x><y>5</y>|' pages/machines_1_2.ui" \
    run wide-page 1280x1024 "Page \"M1 \\+ M2\" is 1490 x 426 pixels, 210 pixels wider than the 1280 x [0-9]+ $area" \
    -- --page 'M1 + M2'
# The operator reads the note in their language; the figures are the engineer's, on stderr.
grep -q -F ' panel shows note "Seite „M1 + M2“ ist größer als der Bildschirm: Seite ziehen, um den Rest zu sehen."' \
    "$work/wide-page/out.txt" ||
    { echo "wide-page: the transcript does not tell the operator of the page's size"; cat "$work/wide-page/out.txt"; failed=1; }

run taller-page-at-800 800x600 "Page \"M1 \\+ M2\" is 747 x 848 pixels, [0-9]+ pixels taller than the 800 x [0-9]+ $area" \
    -- --page 'M1 + M2' --resolution 800
# By as much as the page is taller than the area.
read -r taller room < <(sed -n -E 's/.* ([0-9]+) pixels taller than the 800 x ([0-9]+) .*/\1 \2/p' "$work/taller-page-at-800/err.txt")
((taller + room == 848)) || { echo "taller-page-at-800: $taller pixels taller than $room is no 848"; failed=1; }

run font-dpi-120 1280x1024 \
    'QT_FONT_DPI=120 is not used: the panel lays out at 96 DPI, where each control fills the screen of its width class \(QT_SCALE_FACTOR scales the whole panel for a denser screen\)' \
    QT_FONT_DPI=120 -- --page M3

# A page laid out for a wider screen is not offered, and asking for it says why.
got=0
QT_QPA_PLATFORM=offscreen timeout 30 "$panel" "$demo" --no-simulator --seconds 1 --resolution 1024 --page M3 \
    --run-folder "$work/m3/run" >"$work/m3.txt" 2>&1 || got=$?
if [[ "$got" != 2 ]] || ! grep -q -F -x 'qph-panel: page M3 is laid out for 1280 pixels and not offered on the 1024-pixel screen' "$work/m3.txt"; then
    echo "m3-at-1024: exit $got"; cat "$work/m3.txt"; failed=1
fi
exit "$failed"
