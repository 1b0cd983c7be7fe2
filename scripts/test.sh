#!/usr/bin/env bash
# Builds everything and runs the whole test suite; exits non-zero when any test fails.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QPH_BUILD_DIR:-$here/build}"
"$here/scripts/setup.sh"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600

# The same suite once more under AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer, in its own build folder; any finding fails its test.
# Then every fuzz target for a short bounded time; a crash fails the run.
if [[ "${QPH_SANITIZERS:-on}" != off ]]; then
    asan_build="$build-asan"
    # Unoptimised: it builds in half the time, and the tests stay fast.
    QPH_BUILD_DIR="$asan_build" QPH_CMAKE_ARGS="-DCMAKE_BUILD_TYPE=Debug ${QPH_CMAKE_ARGS:-} -DQPH_SANITIZE=address,undefined" \
        "$here/scripts/setup.sh"
    export ASAN_OPTIONS="detect_leaks=1"
    export LSAN_OPTIONS="suppressions=$here/scripts/lsan-suppressions.txt:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    # Not here: the package tests, which build a plain consumer against the installed library,
    # and the soak tests, which measure memory that the sanitizer keeps on purpose. Nor the trail
    # service with the system's pam_unix through pam_wrapper: pam_unix, loaded that way into a
    # sanitized process, calls a null function (pam_unix.so+0x5d54) before any of our code runs
    # again; the plain run above checks those real accounts.
    ctest --test-dir "$asan_build" --output-on-failure --parallel "$(nproc)" --timeout 900 \
        -E '^package/|^trail-service/local-accounts$' -LE soak
    "$here/scripts/fuzz.sh" "${QPH_FUZZ_SECONDS:-20}"
fi
