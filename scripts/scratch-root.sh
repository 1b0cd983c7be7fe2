# Sourced by the scripts that bootstrap a Debian root for one run (scripts/clean-root.sh,
# tests/package/clean_root_install.sh): unmounts what they mounted there and removes the root.
#   remove_scratch_root ROOT [MOUNT...]   (mounts in the order they were made)
remove_scratch_root() {
    local root=$1
    shift
    local mounts=("$@") i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount -R "${mounts[i]}" 2>/dev/null || umount -lR "${mounts[i]}" 2>/dev/null || true
    done
    # Never remove through a mount that is still there: that could reach this machine's /dev.
    if findmnt -rn -o TARGET | grep -q "^$root/"; then
        echo "$(basename "$0"): $root still has mounts; left in place" >&2
    else
        rm -rf --one-file-system "$root"
    fi
}
