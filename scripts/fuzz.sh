#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ and runs each for SECONDS
# (default 60) on its committed seeds; exits non-zero when any target finds a crash, a leak or
# a sanitizer report. New inputs go to build-fuzz/corpus/<target>/, crashes to
# build-fuzz/artifacts/<target>/. Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QPH_FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${1:-60}"
shift || true

# With Qt: the log reading and text shaping targets link the runtime and the Qt port.
CXX="${QPH_FUZZ_CXX:-clang++-14}" cmake -S "$here" -B "$build" -G Ninja -DQPH_WITH_QT=ON -DQPH_BUILD_TESTS=OFF \
    -DQPH_BUILD_FUZZ=ON -DQPH_SANITIZE=fuzzer-no-link,address,undefined >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
    for seeds in "$here"/fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi
# Only the fuzz targets: the shared library cannot link clang's static sanitizer runtime.
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan-suppressions.txt:print_suppressions=0"
# The fonts the shaping target measures with, whatever this machine's desktop asks for.
export FONTCONFIG_FILE="$build/fonts/fonts.conf"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
for target in "${targets[@]}"; do
    mkdir -p "$build/corpus/$target" "$build/artifacts/$target"
    echo "fuzz: $target for ${seconds}s"
    if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$target/" \
        "$build/corpus/$target" "$here/fuzz/corpus/$target" >"$build/$target.log" 2>&1; then
        tail -n 60 "$build/$target.log"
        failed+=("$target")
    fi
    grep -E '^(stat::number_of_executed_units|Done )' "$build/$target.log" | sed "s/^/fuzz: $target: /" || true
done
if ((${#failed[@]})); then
    echo "fuzz: findings in ${failed[*]}; inputs in $build/artifacts/" >&2
    exit 1
fi
