# Sourced by the tests that run qph-panel beside qph-machine; needs $machine (the program) and
# $demo (the demo plant in the build tree). Sets $work (removed at the end), $machine_pid (killed
# at the end when set) and $project (the demo's Modbus configuration, once project_on_port made it).
work="$(mktemp -d)"
machine_pid=""
project="$demo/project-modbus-$$.toml"
trap '[[ -n "$machine_pid" ]] && kill "$machine_pid" 2>/dev/null; rm -rf "$work"; rm -f "$project"' EXIT

start_server() { # start_server LOG PROGRAM ARGUMENTS...: any server that prints "listening HOST:PORT"
    local log="$1"; shift
    "$@" >"$log" &
    machine_pid=$!
    for _ in $(seq 100); do
        grep -q '^listening ' "$log" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "$1 does not listen"; exit 1
}

start_machine() { start_server "$2" "$machine" --port "$1" --machines 3; } # start_machine PORT LOG

# The port a machine's log says it listens on.
listening_port() { sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$1"; }

# Writes $project for controllers on PORT. The project's pictures and texts are beside it in the
# build tree; only the port differs.
project_on_port() { sed "s/^port = 1502$/port = $1/" "$demo/project-modbus.toml" >"$project"; }

# wait_for TENTHS PATTERN: until the panel's output ($work/out.txt) has a line matching PATTERN,
# at most TENTHS tenths of a second.
wait_for() {
    for _ in $(seq $(( $1 * 2 ))); do
        grep -q -- "$2" "$work/out.txt" && return 0
        sleep 0.05
    done
    return 1
}
