#!/usr/bin/env bash
# The man pages are made by help2man from each program's --help: a page without a SYNOPSIS means
# the --help output lost its "Usage: NAME ..." line. Arguments: the programs' paths.
set -uo pipefail
if ! command -v help2man >/dev/null; then
    echo "help2man is not installed: the man pages cannot be made here"
    exit 77
fi
failed=0
for program in "$@"; do
    name="$(basename "$program")"
    page="$(PATH="$(dirname "$program"):$PATH" QT_QPA_PLATFORM=offscreen help2man --no-info -N "$name" 2>&1)"
    synopsis="$(sed -n '/^\.SH SYNOPSIS/,/^\.SH/{/^\.SH/d;p}' <<<"$page")"
    if ! grep -q -x -F ".B $name" <<<"$synopsis"; then
        echo "$name: the man page has no SYNOPSIS naming it"
        sed -n '1,20p' <<<"$page"
        failed=1
    fi
done
exit "$failed"
