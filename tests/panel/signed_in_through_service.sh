#!/usr/bin/env bash
# A real panel whose trail the trail service keeps signs its operators in through the service,
# which checks the password with PAM (pam_wrapper's test accounts, tests/access) and writes the
# sign-in lines itself: each sign-in and each failed one is in the trail once, never twice, and
# the answers after it name the operator. Killed with SIGKILL while signed in, the panel's next
# start has the service record that the last session ended without its end.
#   signed_in_through_service.sh PANEL DEMO SERVICE
set -uo pipefail
panel="$1" demo="$2" service_program="$3"
work="$(mktemp -d)"
failed=0
source "$(dirname "$0")/../support/wait_for_line.sh"
source "$(dirname "$0")/../support/trail_service.sh"
pid=""
trap '[[ -z "$pid" ]] || kill -KILL "$pid" 2>/dev/null; [[ -z "$service" ]] || kill "$service" 2>/dev/null; rm -rf "$work"' EXIT
cp -r "$demo" "$work/plant"
name_service "$work/plant/project.toml"
start_service
records() { trails | sed -E 's/^seq [0-9]+ [^ ]+ //; s/ sha256:[0-9a-f]+$//'; }

echo wrong-secret | QT_QPA_PLATFORM=offscreen timeout 30 "$panel" "$work/plant" --sign-in-as mara --seconds 2 \
    --run-folder "$work/run" >"$work/wrong.txt" 2>&1 || { echo "the panel failed:"; cat "$work/wrong.txt"; exit 1; }
[[ "$(records | grep -c '^sign-in failed "mara"')" == 1 ]] ||
    { echo "the failed sign-in is not in the trail once:"; trails; failed=1; }

echo shift-secret | QT_QPA_PLATFORM=offscreen "$panel" "$work/plant" --sign-in-as mara --auto-operator --operator-delay 200 \
    --sim-speed 4 --run-folder "$work/run" >"$work/right.txt" 2>&1 &
pid=$!
for _ in $(seq 200); do trails | grep -q ' delivered by "mara" for seq ' && break; sleep 0.05; done
trails | grep -q ' delivered by "mara" for seq ' || { echo "no answer of mara's in the trail:"; trails; cat "$work/right.txt"; failed=1; }
kill -KILL "$pid"; wait "$pid" 2>/dev/null; pid=""
[[ "$(records | grep -c '^sign-in "mara"$')" == 1 ]] || { echo "mara's sign-in is not in the trail once:"; trails; failed=1; }
[[ ! -e "$work/run/audit.log" ]] || { echo "the panel kept a trail of its own"; failed=1; }

QT_QPA_PLATFORM=offscreen timeout 30 "$panel" "$work/plant" --seconds 1 --run-folder "$work/run" >"$work/next.txt" 2>&1 ||
    { echo "the next panel failed:"; cat "$work/next.txt"; exit 1; }
# The line before the next start's.
[[ "$(records | grep -B1 '^panel started: ' | tail -n 2 | head -n 1)" == "the last session ended without a sign-out/end" ]] ||
    { echo "the next start does not record the missing sign-out:"; trails; failed=1; }
exit "$failed"
