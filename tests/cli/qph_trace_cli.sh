#!/usr/bin/env bash
# Command-line contract of qph-trace: exit status, messages, standard input and the options.
# Usage: qph_trace_cli.sh QPH_TRACE CLI_FOLDER
set -u
trace=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# expect_parse_error NAME LINE SCENARIO: exit 2, "qph-trace: LINE: " on standard error, nothing on
# standard output.
expect_parse_error() {
    local name=$1 line=$2 scenario=$3
    printf '%s' "$scenario" >"$work/$name.qph"
    "$trace" "$work/$name.qph" >"$work/out" 2>"$work/err"
    local status=$?
    [ "$status" -eq 2 ] || fail "$name: exit $status, expected 2"
    [ ! -s "$work/out" ] || fail "$name: standard output not empty: $(head -c 200 "$work/out")"
    grep -q "^qph-trace: $line: ." "$work/err" || fail "$name: standard error lacks 'qph-trace: $line: ...': $(cat "$work/err")"
}

expect_parse_error unknown-directive 3 $'# a comment\nvar x = 1\nfrobnicate 3\n'
expect_parse_error bad-value 2 $'\nMaschine seven\n'
expect_parse_error bad-16-bit-value 1 $'Start 40000\n'
expect_parse_error bad-string 1 $'var "a" = "unterminated\n'
expect_parse_error missing-end 2 $'var x = 1\nfile "C:\\\\log.txt" <<END\nline one\n'
# The whole scenario is parsed first: a bad last line stops even the host action before it.
expect_parse_error parsed-first 2 $'Maschine 1\ntick tock\n'

# "-" reads the scenario from standard input.
printf 'tick\n' | "$trace" - >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "stdin: exit $status"
grep -qx '> tick' "$work/out" || fail "stdin: no '> tick' line"
grep -qx '# end of scenario' "$work/out" || fail "stdin: no end line"

# --count-calls prints "# calls N" after the transcript, as its last line.
scenario=$'var "parameter<.maschinenanzahl>" = 1\nvar "parameter<.maschinenbez_1>" = "M1"\nMaschine 1\nStart -1\ntick\n'
printf '%s' "$scenario" | "$trace" --count-calls - >"$work/counted" 2>"$work/err"
last=$(tail -n 1 "$work/counted")
[[ "$last" =~ ^#\ calls\ ([0-9]+)$ ]] || fail "count-calls: last line is '$last'"
calls=${BASH_REMATCH[1]:-0}
[ "$calls" -gt 2 ] || fail "count-calls: only $calls calls"
printf '%s' "$scenario" | "$trace" - >"$work/plain"
grep -q '^# calls' "$work/plain" && fail "without --count-calls there is a calls line"

# --fail-nth K makes exactly one call fail with 5: the first, a middle one and the last.
for k in 1 $((calls / 2)) "$calls"; do
    printf '%s' "$scenario" | "$trace" --fail-nth "$k" - >"$work/failed" 2>"$work/err"
    status=$?
    [ "$status" -eq 0 ] || fail "fail-nth $k: exit $status"
    n=$(grep -c -- '-> fails 5$' "$work/failed")
    [ "$n" -eq 1 ] || fail "fail-nth $k: $n lines fail with 5, expected 1"
    tail -n 1 "$work/failed" | grep -qx '# end of scenario' || fail "fail-nth $k: the run did not reach its end"
done
grep -c -- '-> fails 5$' "$work/plain" | grep -qx 0 || fail "without --fail-nth a call fails with 5"
# Beyond the last call nothing fails.
printf '%s' "$scenario" | "$trace" --fail-nth $((calls + 1)) - >"$work/beyond"
cmp -s "$work/beyond" "$work/plain" || fail "fail-nth beyond the last call changed the transcript"

# The shipped example runs to its end.
sample="${2:-.}/../../examples/sample.qph"
if [ -f "$sample" ]; then
    "$trace" "$sample" >"$work/sample" 2>"$work/err"
    status=$?
    [ "$status" -eq 0 ] || fail "sample: exit $status: $(cat "$work/err")"
    tail -n 1 "$work/sample" | grep -qx '# end of scenario' || fail "sample: the run did not reach its end"
else
    fail "no examples/sample.qph beside the tests"
fi

# Bad options and a missing file are refused with 2.
"$trace" --fail-nth 0 - </dev/null >/dev/null 2>&1
[ $? -eq 2 ] || fail "--fail-nth 0 accepted"
"$trace" "$work/no-such.qph" >/dev/null 2>&1
[ $? -eq 2 ] || fail "missing scenario file not refused"

[ "$failures" -eq 0 ] || exit 1
echo "qph-trace cli: all checks passed"
