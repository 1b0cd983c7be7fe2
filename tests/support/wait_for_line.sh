# Sourced by the tests that wait for a program to write a line.
# wait_for_line FILE PATTERN: until FILE has a line matching PATTERN (grep), at most 10 s; the
# status says whether it came.
wait_for_line() {
    for _ in $(seq 200); do
        grep -q -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}
