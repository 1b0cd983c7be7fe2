#!/usr/bin/env bash
# The main job: builds the project and runs the operator panel qph-panel on the demo plant. With
# a display the panel opens its window; without one it runs headless on Qt's offscreen platform
# for 20 seconds, answers the machines' requests itself and prints one line per handshake event.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QPH_BUILD_DIR:-$here/build}"
"$here/scripts/setup.sh"
panel="$build/apps/qph-panel/qph-panel"
if [[ -z "${DISPLAY:-}" ]]; then
    export QT_QPA_PLATFORM=offscreen
    exec "$panel" --auto-operator --seconds 20 --snapshots "$build/panel-snapshots"
fi
exec "$panel"
