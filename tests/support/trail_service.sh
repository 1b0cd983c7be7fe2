# Sourced by the tests that run the trail service beside a panel; needs $work and
# $service_program. start_service starts it on $work/trail.sock with its state in $work/state
# ($service its pid), stop_service ends it, trails prints the lines of every trail it keeps, and
# name_service PROJECT_FILE makes that project keep its trail there.
socket="$work/trail.sock"
service=""
start_service() {
    mkdir -p -m 700 "$work/state"
    "$service_program" --socket "$socket" --state "$work/state" 2>>"$work/service.txt" &
    service=$!
    for _ in $(seq 200); do [[ -S "$socket" ]] && return 0; sleep 0.05; done
    echo "the trail service did not come up:"; cat "$work/service.txt"; exit 1
}
stop_service() { kill "$service"; wait "$service" 2>/dev/null || true; service=""; rm -f "$socket"; }
trails() { cat "$work"/state/panels/*/audit.log 2>/dev/null; }
name_service() { sed -i "s|^\[access\]|[audit]\nservice = \"$socket\"\n\n[access]|" "$1"; }
