#!/usr/bin/env bash
# The start language, given by --language or by the project file, must be one the project offers;
# an unknown one is refused with the codes that are offered.
source "$(dirname "$0")/panel_on_demo_copies.sh" "$@"

# start NAME STATUS EXPECTED-LINE [PROJECT-EDIT] -- PANEL-OPTIONS...
start() {
    local name="$1" status="$2" expected="$3" edit="$4"
    shift 5
    local p="$work/$name"
    cp -r "$demo" "$p" && rm -rf "$p/run"
    (cd "$p" && eval "$edit") || { echo "$name: the case cannot be set up"; failed=1; return; }
    local got=0
    QT_QPA_PLATFORM=offscreen timeout 30 "$panel" --seconds 1 --no-simulator --run-folder "$p/run" "$@" "$p" \
        >"$work/out.txt" 2>&1 || got=$?
    if [[ "$got" != "$status" ]] || { [[ -n "$expected" ]] && ! grep -q -F -x -e "$expected" "$work/out.txt"; }; then
        echo "$name: exit $got (expected $status), expected the line: $expected"
        cat "$work/out.txt"
        failed=1
    fi
}

start offered 0 '' '' -- --language ar
start unknown-code 2 'qph-panel: --language: "fr" is not one of the project'"'"'s languages: de, en, ar' '' -- --language fr
start unknown-in-the-project 2 'qph-panel: texts.language: "fr" is not one of the project'"'"'s languages: de, en, ar' \
    "sed -i 's/^language = \"de\"/language = \"fr\"/' project.toml" --
exit "$failed"
