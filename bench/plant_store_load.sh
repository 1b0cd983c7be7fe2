#!/bin/sh
# The plant store under load (bench/README.md): builds the benchmark in Release in its own folder
# (build-bench/, or $QPH_BENCH_BUILD) and runs 100 panels' forwarders at 10 lines a second each
# for 60 s against a PostgreSQL of the benchmark's own, then prints the figures with the machine.
# Extra arguments go to the program (--panels N, --rate LINES_PER_SECOND, --seconds S).
set -eu
cd "$(dirname "$0")/.."
build=${QPH_BENCH_BUILD:-build-bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQPH_BUILD_BENCH=ON -DQPH_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target qph_bench_plant_store_load
# The server's notices while the schema is made are no figures.
"$build/bench/qph_bench_plant_store_load" "$@" 2>&1 | grep -v '^NOTICE:'

echo
echo "Machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg), $(date -u '+%Y-%m-%d %H:%M UTC')"
lscpu | head -n 10
