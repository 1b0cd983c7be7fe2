#!/usr/bin/env bash
# The plant's drives stay inside the run folder: a mapping that climbs out of it or a drive
# folder that is a link elsewhere stops the start; a link in place of the log's folder leaves the
# simulator without a log. The simulator writes its log inside the run folder and nothing is
# ever made outside it.
source "$(dirname "$0")/panel_on_demo_copies.sh" "$@"
cp -r "$demo" "$work/plant" && rm -rf "$work/plant/run"
mkdir "$work/outside"
# The panel on run folder $1, its output in $1.txt; its exit status.
run_panel() {
    QT_QPA_PLATFORM=offscreen timeout 20 "$panel" --seconds 2 --run-folder "$work/$1" "$work/plant" >"$work/$1.txt" 2>&1
}
expect() { # run, exit status, text of the output
    local status=0
    run_panel "$1" || status=$?
    if [[ "$status" != "$2" ]] || ! grep -q -F -e "$3" "$work/$1.txt"; then
        echo "$1: expected exit $2 and \"$3\", got exit $status:"; cat "$work/$1.txt"; failed=1
    fi
}

expect sound 0 "log line"
[[ -f "$work/sound/drive_c/RuzuzEdodad/qph_errors.log" ]] || { echo "the simulator wrote no log in the run folder"; failed=1; }

mkdir -p "$work/linked" && ln -s "$work/outside" "$work/linked/drive_c"
expect linked 2 'files.drives.C: "drive_c" leads out of the run folder'

mkdir -p "$work/log-linked/drive_c" && ln -s "$work/outside" "$work/log-linked/drive_c/RuzuzEdodad"
expect log-linked 0 "no local path for the log file; no log lines"

# The log's folder swapped for a link elsewhere while the simulator writes: it keeps writing
# into the folder it made.
QT_QPA_PLATFORM=offscreen timeout 20 "$panel" --seconds 4 --sim-speed 4 --run-folder "$work/swapped" "$work/plant" \
    >"$work/swapped.txt" 2>&1 &
pid=$!
for _ in $(seq 50); do [[ -f "$work/swapped/drive_c/RuzuzEdodad/qph_errors.log" ]] && break; sleep 0.1; done
mv "$work/swapped/drive_c/RuzuzEdodad" "$work/swapped/drive_c/RuzuzEdodad.kept"
ln -s "$work/outside" "$work/swapped/drive_c/RuzuzEdodad"
kept="$work/swapped/drive_c/RuzuzEdodad.kept/qph_errors.log"
at_swap=$(cksum <"$kept")
wait "$pid" || { echo "the panel failed while its log's folder was swapped:"; cat "$work/swapped.txt"; failed=1; }
if [[ "$(cksum <"$kept")" == "$at_swap" ]]; then
    echo "the simulator wrote no log line after the swap, so the swap was not exercised:"; cat "$work/swapped.txt"; failed=1
fi

sed -i 's|drives = { C = "drive_c" }|drives = { C = "../outside" }|' "$work/plant/project.toml"
expect climbing 2 'files.drives.C: "../outside" does not lie inside the run folder'

if [[ -n "$(ls -A "$work/outside")" ]]; then
    echo "made outside the run folder:"; find "$work/outside"; failed=1
fi
exit "$failed"
