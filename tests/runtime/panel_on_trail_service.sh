#!/usr/bin/env bash
# A real panel whose project names the trail service keeps its trail there: the operator's
# answers are lines of the service's file, and the run folder has no audit.log of its own. With
# the service gone, the panel refuses every answer and says so, never keeping a trail of its own
# instead; once the service is back, the bar's condition clears and answers go through again.
#   panel_on_trail_service.sh PANEL DEMO SERVICE
source "$(dirname "$0")/panel_on_demo_copies.sh" "$1" "$2"
service_program="$3"
source "$(dirname "$0")/../support/wait_for_line.sh"
source "$(dirname "$0")/../support/trail_service.sh"
panel_pid=""
trap '[[ -z "$panel_pid" ]] || kill -KILL "$panel_pid" 2>/dev/null; [[ -z "$service" ]] || kill "$service" 2>/dev/null; rm -rf "$work"' EXIT
answering() { # answering RUN SECONDS: the operator answers for SECONDS, in the background
    QT_QPA_PLATFORM=offscreen "$panel" "$work/plant" --auto-operator --operator-delay 200 --sim-speed 4 --seconds "$2" \
        --run-folder "$work/$1" >"$work/$1.txt" 2>&1 &
    panel_pid=$!
}
finished() { wait "$panel_pid" || { echo "the panel failed:"; cat "$work/$1.txt"; exit 1; }; panel_pid=""; }

cp -r "$demo" "$work/plant"
name_service "$work/plant/project.toml"

start_service
answering with 4
finished with
[[ ! -e "$work/with/audit.log" ]] || { echo "the panel kept a trail of its own beside the service's"; failed=1; }
grep -Eq ' write "[^"]*bits_zs>" (8|32) delivered by "anyone" for seq [0-9]+ sha256:' <<<"$(trails)" ||
    { echo "no delivered answer in the service's trail:"; trails; cat "$work/with.txt"; failed=1; }

stop_service
answering without 8
wait_for_line "$work/without/reports.log" "\"$socket\" takes no lines: answers are refused until it takes them again" ||
    { echo "the service's loss is not reported:"; cat "$work/without/reports.log" "$work/without.txt"; failed=1; }
wait_for_line "$work/without/reports.log" '^.* answer "Antwort[12]" refused: ".*cannot be written; the write was refused"' ||
    { echo "no answer refused while the service is gone:"; cat "$work/without/reports.log"; failed=1; }
before="$(trails | wc -l)"
start_service
wait_for_line "$work/without/reports.log" "\"$socket\" takes lines again" ||
    { echo "the service's return is not seen:"; cat "$work/without/reports.log"; failed=1; }
finished without
[[ ! -e "$work/without/audit.log" ]] || { echo "the panel fell back to a trail of its own"; failed=1; }
trails | tail -n +"$((before + 1))" | grep -q ' delivered by "anyone" for seq ' ||
    { echo "no answer went through once the service was back:"; trails; failed=1; }
exit "$failed"
