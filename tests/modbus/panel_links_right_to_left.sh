#!/usr/bin/env bash
# In Arabic the bar's link texts keep each machine's designation isolated (FIRST STRONG ISOLATE ...
# POP DIRECTIONAL ISOLATE), so that "M1" reads as written inside the right-to-left sentence.
set -euo pipefail
panel="$1" machine="$2" demo="$3"
source "$(dirname "$0")/panel_and_machine.sh"

start_machine 0 "$work/machine.log"
project_on_port "$(listening_port "$work/machine.log")"
QT_QPA_PLATFORM=offscreen timeout 30 "$panel" "$project" --language ar --seconds 3 --run-folder "$work/run" \
    >"$work/out.txt" 2>"$work/err.txt" || { echo "qph-panel failed:"; cat "$work/out.txt" "$work/err.txt"; exit 1; }
fsi=$'\u2068' pdi=$'\u2069'
links="$(grep 'panel shows links' "$work/out.txt" | tail -1)"
for m in M1 M2 M3; do
    if [[ "$links" != *"$fsi$m$pdi: متصل"* ]]; then
        echo "$m is not isolated in the bar's link text: $links"
        exit 1
    fi
done
