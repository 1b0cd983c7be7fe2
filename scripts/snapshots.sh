#!/bin/sh
# Draws the README's pictures of the operator panel again: the demo plant's page of machines 1
# and 2 on the 800 x 600, 1024 x 768 and 1280 x 1024 screens, and at 1280 in Arabic, as the
# panel's own test lays them out (tests/panel/panel_reach_test.cpp). Builds in build/ (or
# $QPH_BUILD_DIR) and writes into docs/.
set -eu
cd "$(dirname "$0")/.."
build=${QPH_BUILD_DIR:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target qph_panel_tests
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QT_QPA_PLATFORM=offscreen FONTCONFIG_FILE="$(cd "$build" && pwd)/fonts/fonts.conf" QPH_SNAPSHOT_FOLDER="$out" \
    "$build/tests/panel/qph_panel_tests" --gtest_filter='Demo/PanelReach.*' >/dev/null
for picture in panel-800.png panel-1024.png panel-1280.png panel-1280-ar.png; do
    cp "$out/$picture" docs/
    echo "docs/$picture"
done
