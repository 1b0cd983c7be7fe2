#!/usr/bin/env bash
# The main job: builds the project and runs a sample handshake through qph-trace.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QPH_BUILD_DIR:-$here/build}"
"$here/scripts/setup.sh"
exec "$build/apps/qph-trace" "$here/examples/sample.qph"
