#!/usr/bin/env bash
# A trail whose last line a killed panel left torn, of a few bytes or longer than the panel reads
# of a file's end at once, is closed when the next panel opens it: qph-audit verify passes and
# names the torn line with its length.
#   audit_torn.sh PANEL AUDIT
set -euo pipefail
panel="$1"
audit="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

answering() {
    QT_QPA_PLATFORM=offscreen timeout 40 "$panel" --auto-operator --operator-delay 200 --sim-speed 4 --seconds 3 \
        --run-folder "$1" >"$work/out.txt" 2>&1 || { echo "qph-panel failed:"; cat "$work/out.txt"; exit 1; }
}
answering "$work/first"

failed=0
for bytes in 7 16384 20480; do
    run="$work/torn-$bytes"
    cp -r "$work/first" "$run"
    lines="$(wc -l <"$run/audit.log")"
    # The start of an answer's line, cut after $bytes bytes.
    rest="2027-01-04 13:58:01.123 write \"$(printf '%*s' "$bytes" '' | tr ' ' x)"
    printf '%s' "${rest:0:bytes}" >>"$run/audit.log"
    answering "$run"
    status=0
    "$audit" verify "$run/audit.log" >"$work/verdict.txt" || status=$?
    if [[ "$status" != 0 ]] || ! grep -q "; line $((lines + 1)) is torn ($bytes bytes, no record), closed by line $((lines + 2));" "$work/verdict.txt"; then
        echo "a torn line of $bytes bytes (status $status):"; cat "$work/verdict.txt"; failed=1
    fi
    [[ "$(wc -l <"$run/audit.log")" -gt $((lines + 2)) ]] || { echo "$bytes bytes: no answer after the torn line"; failed=1; }
done
exit "$failed"
