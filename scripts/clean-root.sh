#!/usr/bin/env bash
# Runs the README's two commands as on a freshly installed machine: in a Debian 12 root bootstrapped
# for this run (mmdebstrap), into which the project is cloned from this checkout's committed
# state. Nothing of this machine's installed packages is there, so a package the project forgets
# fails here. Each COMMAND runs there in turn, as root from a clone in root's home (mode 0700), and
# the first that fails ends the run; without one, the README's two: the main job, headless and
# bounded, then the test command. Then the tests labelled `place`, whose outcome depends on where
# the clone lives and who runs it, run once more as a newcomer would: a normal user with
# passwordless sudo, from a clone below /tmp; none of them may be skipped there or in the test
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
mmdebstrap --quiet --variant=apt --include=git,ca-certificates,passwd,sudo "$suite" "$root" "${mirrors[@]}" </dev/null
chmod 755 "$root"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
cp -L /etc/hosts "$root/etc/hosts"

mount -t proc proc "$root/proc" && mounts+=("$root/proc")
mount --rbind /sys "$root/sys" && mounts+=("$root/sys") && mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev" && mounts+=("$root/dev") && mount --make-rslave "$root/dev"

# Root's home as Debian makes it, and the newcomer: a normal user whose home Debian 12 makes 0700,
# with passwordless sudo for what the tests need root for.
chmod 700 "$root/root"
newcomer=newcomer
chroot "$root" useradd --create-home --shell /bin/bash "$newcomer"
echo "$newcomer ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$newcomer"
chmod 440 "$root/etc/sudoers.d/$newcomer"

stage "cloning the project from $here into /root and /tmp"
git clone --quiet --no-hardlinks "$here" "$root/root/QuenloParameterHandling"
git -C "$root/root/QuenloParameterHandling" log -1 --format='clean-root: at commit %h %s'
mkdir -p "$root/tmp/newcomer"
git clone --quiet --no-hardlinks "$here" "$root/tmp/newcomer/QuenloParameterHandling"
chroot "$root" chown -R "$newcomer:$newcomer" /tmp/newcomer

# A fresh login's environment: nothing of this shell's (no display, no build settings) goes in.
#   in_root USER FOLDER COMMAND
in_root() {
    local home=/root
    [[ "$1" == root ]] || home="/home/$1"
    chroot --userspec="$1:$1" "$root" /usr/bin/env -i HOME="$home" USER="$1" LOGNAME="$1" LANG=C.UTF-8 TERM=dumb \
        CI="${CI:-}" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -c "umask 022 && cd $2 && $3"
}

commands=("$@")
if ((${#commands[@]} == 0)); then
    commands=("timeout ${QPH_MAIN_JOB_TIMEOUT:-3600} ./scripts/main-job.sh" ./scripts/test.sh)
fi
for command in "${commands[@]}"; do
    stage "running as root in /root/QuenloParameterHandling: $command"
    in_root root /root/QuenloParameterHandling "$command"
done
# The test command's own run of them passes a skip; listed here, a skip fails.
if [[ -d "$root/root/QuenloParameterHandling/build" ]]; then
    stage "the tests labelled place, as root in /root/QuenloParameterHandling"
    in_root root /root/QuenloParameterHandling "./scripts/place-tests.sh build"
fi
stage "the tests labelled place, as $newcomer in /tmp/newcomer/QuenloParameterHandling"
in_root "$newcomer" /tmp/newcomer/QuenloParameterHandling "./scripts/setup.sh && ./scripts/place-tests.sh build"
stage "done"
