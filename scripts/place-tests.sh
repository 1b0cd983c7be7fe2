#!/usr/bin/env bash
# Runs the tests labelled `place` (those whose outcome depends on where the clone lives and who
# runs it) in the build folder $1, lists each with its result, and fails unless every one passed:
# a skipped test fails here too, since a skip would hide just what these tests are for.
#   scripts/place-tests.sh BUILD
set -uo pipefail
build="${1:?usage: place-tests.sh BUILD}"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" ctest --test-dir "$build" -L place --output-on-failure \
    --parallel "$(nproc)" --timeout 600 >"$log" 2>&1
status=$?
results="$(grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log" | sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: //; s/ \.+ */ /; s/ +[0-9.]+ sec$//')"
expected="$(ctest --test-dir "$build" -N -L place | grep -c -E '^ *Test +#[0-9]+: ')"
echo "place-tests: $(id -un) in $(cd "$build" && pwd):"
echo "$results" | sed 's/^/    /'
listed="$(grep -c . <<<"$results")"
not_passed="$(grep -v -c -E ' Passed$' <<<"$results")"
if ((status != 0 || listed != expected || not_passed != 0 || expected == 0)); then
    cat "$log"
    echo "place-tests: $listed of $expected labelled tests ran, $not_passed of them did not pass (a skip counts as not passed)" >&2
    exit 1
fi
echo "place-tests: all $expected passed"
