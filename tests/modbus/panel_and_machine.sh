# Sourced by the tests that run qph-panel beside qph-machine; needs $machine (the program) and
# $demo (the demo plant in the build tree). Sets $work (removed at the end), $machine_pid (killed
# at the end when set) and $project (the demo's Modbus configuration, once project_on_port made it).
work="$(mktemp -d)"
machine_pid=""
project="$demo/project-modbus-$$.toml"
trap '[[ -n "$machine_pid" ]] && kill "$machine_pid" 2>/dev/null; rm -rf "$work"; rm -f "$project"' EXIT

start_machine() { # start_machine PORT LOG
    "$machine" --port "$1" --machines 3 >"$2" &
    machine_pid=$!
    for _ in $(seq 100); do
        grep -q '^listening ' "$2" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "qph-machine does not listen"; exit 1
}

# The port a machine's log says it listens on.
listening_port() { sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$1"; }

# Writes $project for controllers on PORT. The project's pictures and texts are beside it in the
# build tree; only the port differs.
project_on_port() { sed "s/^port = 1502$/port = $1/" "$demo/project-modbus.toml" >"$project"; }
