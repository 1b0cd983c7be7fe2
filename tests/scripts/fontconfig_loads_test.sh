#!/usr/bin/env bash
# scripts/fontconfig_loads.sh ($1) on the build's font configuration ($2) and on names fontconfig
# does not load: each case names its exit status and a part of what it must say.
set -uo pipefail
check="$1"
fonts="$2"
if ! command -v fc-match >/dev/null 2>&1; then
    echo "SKIP: fc-match is missing (Debian package fontconfig)"
    exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo 'not a configuration' >"$work/broken.conf"
failed=0
while IFS='|' read -r what file status expected; do
    got=0
    out="$("$check" "$file" 2>&1)" || got=$?
    if [[ "$got" != "$status" ]] || [[ -n "$expected" && "$out" != *"$expected"* ]]; then
        echo "$what: exit $got (expected $status), expected \"$expected\" in: $out"
        failed=1
    fi
done <<CASES
the build's configuration|$fonts|0|
its name relative to the build|fonts/fonts.conf|1|is not an absolute path
a file that is not there|$work/missing.conf|1|fontconfig did not load "$work/missing.conf"
a file that is no configuration|$work/broken.conf|1|fontconfig did not load "$work/broken.conf"
CASES
exit "$failed"
