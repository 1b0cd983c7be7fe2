#!/usr/bin/env bash
# qph-panel on the demo plant without a display, its machines' clock four times faster and an
# operator who answers every request: a full parameter transfer must show in its transcript.
set -euo pipefail
panel="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

QT_QPA_PLATFORM=offscreen timeout 40 "$panel" --auto-operator --operator-delay 500 --sim-speed 4 --seconds 7 \
    --run-folder "$work/run" --snapshots "$work/snapshots" >"$work/out.txt" 2>"$work/err.txt" || {
    echo "qph-panel failed:"; cat "$work/out.txt" "$work/err.txt"; exit 1; }

failed=0
# The number of the first transcript line after line $2 that matches $1 (0 when none).
line_after() {
    local n
    n="$(tail -n +"$(($2 + 1))" "$work/out.txt" | grep -n -E -m1 -e "$1" | cut -d: -f1 || true)"
    echo "$((n ? n + $2 : 0))"
}
expect() { # expect DESCRIPTION PATTERN AFTER-LINE -> sets $at
    at="$(line_after "$2" "$3")"
    if [[ "$at" == 0 ]]; then
        echo "missing after line $3: $1 (/$2/)"; failed=1; at="$3"
    fi
}

# M1 asks for OK, the control shows the key, the operator presses it, bits_zs gets bit 3, and
# the machine clears request and answer, after which the key disappears again.
expect "OK request" ' M1 asks for OK \(bits_vs 10\)$' 0
expect "OK key shown" ' M1 shows Antwort1 visible$' "$at"
expect "operator press" ' M1 operator presses Antwort1 \(OK\)$' "$at"
expect "answer written" ' M1 answer written to Ch1\.M1_T_rezept<\.mM1_mw_ph_bits_zs>: 8 \(delivered\)$' "$at"
expect "answer taken and cleared" ' M1 took OK from bits_zs 8, cleared request and answer \(bits_vs 0\)$' "$at"
expect "OK key hidden" ' M1 shows Antwort1 hidden$' "$at"

# The Repeat request of the failed transfer, answered with bit 5.
expect "Repeat answer" ' M1 answer written to Ch1\.M1_T_rezept<\.mM1_mw_ph_bits_zs>: 32 \(delivered\)$' 0

# A log row with its date in the project's format (day.month.year) and its reference resolved.
expect "log row" ' M1 shows LogText\(1\) "[0-9]{2}\.[0-9]{2}\.[0-9]{4} - [0-9]{2}:[0-9]{2}:[0-9]{2};Linie gestartet"$' 0
expect "log box" ' M1 shows LogPic visible$' 0
if grep -q '@QuenloParameterHandling' <(grep ' shows ' "$work/out.txt"); then
    echo "a text reference was shown unresolved:"; grep ' shows .*@' "$work/out.txt"; failed=1
fi
# Machines in the panel's own store have no link to lose: no banner, no links in the bar.
if grep -q ' shows OutageBanner\| shows links' "$work/out.txt"; then
    echo "a link shown for a machine on the tag store"; failed=1
fi

# Every answer is in the audit trail, and nothing was reported.
grep -Eq '^seq [0-9]+ [0-9-]+T[0-9:.]+[+-][0-9:]+ write "Ch1\.M1_T_rezept<\.mM1_mw_ph_bits_zs>" 8 delivered by "anyone" for seq [0-9]+ sha256:[0-9a-f]{64}$' "$work/run/audit.log" ||
    { echo "audit trail lacks the OK answer"; failed=1; }
# Where no system log runs (a build machine), the panel says that the journal did not get its
# trail's lines; nothing else may be reported.
if grep -v 'fallback "The system journal ' "$work/run/reports.log" | grep -q .; then
    echo "unexpected reports:"; cat "$work/run/reports.log"; failed=1
fi
ls "$work/snapshots"/page-0001.png >/dev/null 2>&1 || { echo "no snapshot written"; failed=1; }

if ((failed)); then
    echo "--- transcript"; cat "$work/out.txt"; echo "--- stderr"; cat "$work/err.txt"
fi
exit "$failed"
