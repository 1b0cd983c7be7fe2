#!/usr/bin/env bash
# Runs the README's two commands as on a freshly installed machine: in a Debian 12 root bootstrapped
# for this run (mmdebstrap), into which the project is cloned from this checkout's committed
# state. Nothing of this machine's installed packages is there, so a package the project forgets
# fails here. Each COMMAND runs there in turn, from the project's folder, and the first that fails
# ends the run; without one, the README's two: the main job, headless and bounded, then the test
# command. Needs root (bootstrap, chroot, mounts) and Debian's package registry.
#   scripts/clean-root.sh [COMMAND...]
# QPH_CLEAN_ROOT_PARENT: where the root is made (default /var/tmp); it is removed on every way out.
# QPH_MAIN_JOB_TIMEOUT: seconds the main job may take, its build included (default 3600).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
suite=bookworm
mirrors=("deb http://deb.debian.org/debian $suite main"
         "deb http://deb.debian.org/debian $suite-updates main"
         "deb http://deb.debian.org/debian-security $suite-security main")

stage() { echo "clean-root: $(date -u '+%H:%M:%S') $*"; }

if [[ "$(id -u)" -ne 0 ]]; then
    echo "clean-root: needs root to bootstrap and enter the root; run ./scripts/test.sh for the suite on this machine" >&2
    exit 2
fi
if ! command -v mmdebstrap >/dev/null; then
    stage "installing mmdebstrap on this machine"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap >/dev/null
fi

root="$(mktemp -d "${QPH_CLEAN_ROOT_PARENT:-/var/tmp}/qph-clean-root.XXXXXX")"
mounts=()
source "$here/scripts/scratch-root.sh"
cleanup() {
    local status=$?
    remove_scratch_root "$root" "${mounts[@]}"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

stage "bootstrapping Debian $suite into $root"
mmdebstrap --quiet --variant=apt --include=git,ca-certificates "$suite" "$root" "${mirrors[@]}" </dev/null
chmod 755 "$root"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
cp -L /etc/hosts "$root/etc/hosts"

mount -t proc proc "$root/proc" && mounts+=("$root/proc")
mount --rbind /sys "$root/sys" && mounts+=("$root/sys") && mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev" && mounts+=("$root/dev") && mount --make-rslave "$root/dev"

stage "cloning the project from $here"
git clone --quiet --no-hardlinks "$here" "$root/work/QuenloParameterHandling"
git -C "$root/work/QuenloParameterHandling" log -1 --format='clean-root: at commit %h %s'

# A fresh login's environment: nothing of this shell's (no display, no build settings) goes in.
in_root() {
    chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb CI="${CI:-}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -c "umask 022 && cd /work/QuenloParameterHandling && $1"
}

commands=("$@")
if ((${#commands[@]} == 0)); then
    commands=("timeout ${QPH_MAIN_JOB_TIMEOUT:-3600} ./scripts/main-job.sh" ./scripts/test.sh)
fi
for command in "${commands[@]}"; do
    stage "running: $command"
    in_root "$command"
done
stage "done"
