#!/usr/bin/env bash
# Installs the Debian packages the project needs when they are missing, then configures and
# builds into build/ (or $QPH_BUILD_DIR). Does nothing but the build when all is there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QPH_BUILD_DIR:-$here/build}"

missing=()
while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done < "$here/scripts/packages.txt"

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo=()
    [[ "$(id -u)" -eq 0 ]] || sudo=(sudo)
    # apt's progress goes to a log of its own, shown when the installation fails.
    log="$(mktemp)"
    if ! { "${sudo[@]}" apt-get update -qq &&
           DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq -o Dpkg::Use-Pty=0 \
               --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
        cat "$log"
        rm -f "$log"
        echo "setup: installing the packages failed" >&2
        exit 1
    fi
    echo "setup: $(grep -c '^Setting up ' "$log" || true) packages set up"
    rm -f "$log"
fi

cmake -S "$here" -B "$build" -G Ninja ${QPH_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --parallel "$(nproc)"
