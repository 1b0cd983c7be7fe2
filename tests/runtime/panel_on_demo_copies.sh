# Sourced by the tests that run qph-panel ($1) on copies of the demo plant ($2): a scratch folder
# $work, removed on exit, and $failed for the test's exit status.
set -uo pipefail
panel="$1"
demo="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
