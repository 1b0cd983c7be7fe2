#!/bin/sh
# fontconfig_loads.sh FILE: exits 0 when fontconfig loads FILE as its configuration (as
# FONTCONFIG_FILE), else says why and exits 1. Fontconfig does not fail on a configuration it
# cannot load: it takes the machine's own, and figures measured with it mean nothing.
set -eu
file="$1"
case "$file" in
/*) ;;
*) echo "fontconfig_loads: \"$file\" is not an absolute path; fontconfig would look it up in its own folder" >&2
   exit 1 ;;
esac
if ! command -v fc-match >/dev/null 2>&1; then
    echo "fontconfig_loads: fc-match is missing (Debian package fontconfig); cannot tell whether \"$file\" loads" >&2
    exit 1
fi
# FC_DEBUG=1024 lists every configuration file as fontconfig loads it.
if ! FONTCONFIG_FILE="$file" FC_DEBUG=1024 fc-match sans 2>&1 | grep -q -F -x "	Loading config file from $file done"; then
    echo "fontconfig_loads: fontconfig did not load \"$file\":" >&2
    FONTCONFIG_FILE="$file" fc-match sans 2>&1 >/dev/null | sed 's/^/    /' >&2
    exit 1
fi
