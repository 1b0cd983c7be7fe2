#!/bin/sh
# The facade's ABI, kept in abi/ as abidw writes it (abigail-tools).
#   scripts/abi-dump.sh [BUILD]              renews abi/<soname>.abi from BUILD (default build/)
#   scripts/abi-dump.sh --check LIBRARY DUMP BUILD
#                                            compares LIBRARY with DUMP: 0 when compatible,
#                                            1 with abidiff's report otherwise, 77 without abidiff
# Only the facade's own declarations count: the headers of include/QuenloParameterHandling and
# the version header the build generates.
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
headers="$source_dir/include/QuenloParameterHandling"

if [ "${1:-}" = --check ]; then
    library=$2
    dump=$3
    generated="$4/facade-include/QuenloParameterHandling"
    if ! command -v abidiff >/dev/null 2>&1; then
        echo "abidiff not found (apt-get install abigail-tools): the ABI is not checked" >&2
        exit 77
    fi
    # abidiff's status: bit 2 an ABI change, bit 3 an incompatible one; bits 0 and 1 its own failure.
    status=0
    abidiff --no-added-syms --drop-private-types --headers-dir2 "$headers" --headers-dir2 "$generated" \
        "$dump" "$library" || status=$?
    if [ "$status" -eq 0 ]; then
        echo "$library: ABI as in $dump"
        exit 0
    fi
    if [ $((status & 3)) -ne 0 ]; then
        echo "abidiff failed ($status)" >&2
        exit 1
    fi
    if [ $((status & 8)) -ne 0 ]; then
        echo "$library breaks the ABI of $dump: raise QPH_SOVERSION (src/facade/CMakeLists.txt), then renew the dump" >&2
    else
        echo "$library changes the ABI of $dump: renew the dump with scripts/abi-dump.sh" >&2
    fi
    exit 1
fi

build=${1:-$source_dir/build}
library=$(readlink -f "$(ls "$build"/src/facade/libQuenloParameterHandling.so.*.*.* | head -n 1)")
soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
mkdir -p "$source_dir/abi"
abidw --headers-dir "$headers" --headers-dir "$build/facade-include/QuenloParameterHandling" --drop-private-types \
    --exported-interfaces-only --no-show-locs --no-comp-dir-path --no-corpus-path --drop-undefined-syms \
    --out-file "$source_dir/abi/$soname.abi" "$library"
# The dump names the sources as the repository does, wherever the checkout lies.
sed -i "s|path='$source_dir/|path='|" "$source_dir/abi/$soname.abi"
echo "abi/$soname.abi renewed from $library"
