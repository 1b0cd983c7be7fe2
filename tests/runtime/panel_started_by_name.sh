#!/usr/bin/env bash
# qph-panel started by its name through PATH, from a folder that is not its own, and by a user who
# is not root: the control still goes by its library's name, so every text is the project's
# (never a "@…" identifier) and every picture loads. The panel and its demo plant are installed
# into a stage of the test's own that every user can reach, wherever the build tree lives.
#   panel_started_by_name.sh BUILD
set -euo pipefail
build="$1"
work="$(mktemp -d)"
# What the other user made goes with their folder, removed by whoever could make them theirs.
giving_back=()
trap '"${giving_back[@]}" rm -rf "$work"/*-as-other; rm -rf "$work"' EXIT
chmod 755 "$work"
stage="$work/stage"
if ! cmake --install "$build" --prefix "$stage" >"$work/install.txt" 2>&1; then
    echo "cmake --install into $stage failed:"; cat "$work/install.txt"; exit 1
fi
chmod -R a+rX "$stage"
panel="$stage/bin/qph-panel"
project="$stage/share/QuenloParameterHandling/demo-plant"
# A stage has no cache of the dynamic loader: the facade's shared library, which an installed
# package finds through ldconfig, is found here through LD_LIBRARY_PATH.
facade="$(find "$stage" -name 'libQuenloParameterHandling.so.*' -print -quit)"
[[ -n "$facade" ]] || { echo "the stage has no libQuenloParameterHandling.so"; exit 1; }
libraries="$(dirname "$facade")"

# The second run is another user's: root drops to nobody, a user with passwordless sudo becomes
# nobody through it, any other user runs both as themselves (who is not root either).
as_user=() owner=()
if [[ "$(id -u)" -eq 0 ]]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    owner=(chown -R nobody:nogroup)
elif sudo -n -u nobody true 2>/dev/null; then
    as_user=(sudo -n -u nobody)
    owner=(sudo -n chown -R nobody:nogroup)
    giving_back=(sudo -n)
fi

failed=0
run_by_name() { # run_by_name LABEL [PREFIX...]: a PREFIX that runs as another user gives them the folder
    local label="$1"
    shift
    [[ $# -eq 0 ]] || label="$label-as-other"
    # This user's own, beside the other user's folder: the panel's output.
    local out="$work/$label.out.txt" err="$work/$label.err.txt"
    mkdir -p "$work/$label/run"
    # The project's fonts, with a cache this run's user may write.
    local fonts=()
    if [[ -n "${FONTCONFIG_FILE:-}" ]]; then
        sed "s|<cachedir>.*</cachedir>|<cachedir>$work/$label/fontcache</cachedir>|" "$FONTCONFIG_FILE" >"$work/$label/fonts.conf"
        fonts=(FONTCONFIG_FILE="$work/$label/fonts.conf")
    fi
    # A sanitizer build's options, and LeakSanitizer's suppressions copied where this user can read.
    local sanitizers=()
    for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
        local value="${!name:-}"
        if [[ "$value" =~ suppressions=([^:]+) ]]; then
            cp "${BASH_REMATCH[1]}" "$work/$label/$name.supp"
            value="${value/"${BASH_REMATCH[1]}"/$work/$label/$name.supp}"
        fi
        [[ -z "$value" ]] || sanitizers+=("$name=$value")
    done
    [[ $# -eq 0 ]] || "${owner[@]}" "$work/$label"
    # sudo keeps no environment of the caller's: env sets what the panel needs after it.
    if ! (cd / && "$@" env HOME="$work/$label" XDG_STATE_HOME="$work/$label/state" "${fonts[@]}" "${sanitizers[@]}" \
        QPH_MSGBOX_AUTOCLOSE=1 LD_LIBRARY_PATH="$libraries" PATH="$(dirname "$panel"):$PATH" QT_QPA_PLATFORM=offscreen \
        timeout 40 qph-panel "$project" --seconds 3 --sim-speed 4 --run-folder "$work/$label/run" \
        >"$out" 2>"$err"); then
        echo "$label: qph-panel failed"; cat "$out" "$err" || true; failed=1; return
    fi
    grep -q ' M1 shows ' "$out" || { echo "$label: the control showed nothing"; failed=1; }
    if grep -E ' shows .*"@' "$out"; then
        echo "$label: a text was shown as its identifier"; failed=1
    fi
    if grep -h 'can not be loaded' "$err" "$work/$label/run/reports.log" 2>/dev/null; then
        echo "$label: a picture did not load"; failed=1
    fi
}

run_by_name through-path
run_by_name normal-user "${as_user[@]}"
exit "$failed"
