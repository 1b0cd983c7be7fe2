#!/usr/bin/env bash
# Installs the Debian packages into a Debian 12 root bootstrapped for this run (mmdebstrap), as a
# machine without the build would get them, and there, as a normal user from another folder:
# runs qph-panel without arguments headless (answers refused while the trail service the package
# names is out of reach; with its settings emptied, resolved texts and an answer recorded in the
# user's state folder), `qph-panel --version`, `man qph-panel`; checks the control's registration;
# then purges the packages and finds nothing of theirs left. Needs root and Debian's package registry.
#   tests/package/clean_root_install.sh DEB_DIR
# QPH_CLEAN_ROOT_PARENT: where the root is made (default /var/tmp); it is removed on every way out.
set -euo pipefail
debs="$(cd "$1" && pwd)"
registry=/var/lib/QuenloParameterHandling/registry
entry=$registry/EA326AFF-CE94-4224-9B22-9EE7E0326043.ini
say() { echo "clean-root-install: $(date -u '+%H:%M:%S') $*"; }
fail() { echo "clean-root-install: FAILED: $*" >&2; exit 1; }

[[ "$(id -u)" -eq 0 ]] || { echo "clean-root-install: needs root" >&2; exit 2; }
command -v mmdebstrap >/dev/null || { echo "clean-root-install: needs mmdebstrap" >&2; exit 2; }
compgen -G "$debs/*.deb" >/dev/null || fail "no .deb in $debs"

root="$(mktemp -d "${QPH_CLEAN_ROOT_PARENT:-/var/tmp}/qph-install-root.XXXXXX")"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/scratch-root.sh"
cleanup() {
    local status=$?
    remove_scratch_root "$root" "$root/proc"
    exit "$status"
}
trap cleanup EXIT

say "bootstrapping Debian 12 into $root"
mmdebstrap --quiet --variant=apt --include=man-db,passwd bookworm "$root" \
    "deb http://deb.debian.org/debian bookworm main" "deb http://deb.debian.org/debian bookworm-updates main" \
    "deb http://deb.debian.org/debian-security bookworm-security main" </dev/null
mount -t proc proc "$root/proc"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/tmp/debs"
cp "$debs"/*.deb "$root/tmp/debs/"
in_root() { chroot "$root" /usr/bin/env -i LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin /bin/bash -c "$1"; }
as_user() {
    chroot "$root" /usr/bin/env -i HOME=/home/plantop LANG=C.UTF-8 PATH=/usr/bin:/bin \
        /usr/sbin/runuser -u plantop -- /bin/bash -c "$1"
}

say "installing the packages"
in_root "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends /tmp/debs/*.deb" >"$root/tmp/apt.log" 2>&1 ||
    { tail -40 "$root/tmp/apt.log"; fail "apt-get install of the packages"; }
in_root "useradd --create-home plantop && mkdir /home/plantop/elsewhere && chown plantop: /home/plantop/elsewhere"

say "registration"
[[ -f "$root$entry" ]] || fail "no registry entry $entry after install"
[[ "$(stat -c '%U %a' "$root$entry")" == "root 644" ]] || fail "registry entry is $(stat -c '%U %a' "$root$entry")"
grep -q "^Library = /usr/lib/.*/QuenloParameterHandling/QuenloParameterHandling.so$" "$root$entry" ||
    fail "the entry names no installed library: $(cat "$root$entry")"

say "qph-panel as a normal user, the trail service the package names out of reach (no systemd here)"
settings="$root/etc/quenlo-parameter-handling/trail.toml"
grep -q '^service = "/run/qph-trail.sock"$' "$settings" || fail "the package's trail settings name no service: $(cat "$settings")"
output="$(as_user "cd ~/elsewhere && QT_QPA_PLATFORM=offscreen timeout 60 qph-panel --seconds 4 --sim-speed 4 --auto-operator --operator-delay 200 2>&1")" ||
    fail "qph-panel failed: $output"
state="$root/home/plantop/.local/state/QuenloParameterHandling/demo-plant"
grep -q '"/run/qph-trail.sock" takes no lines: answers are refused' "$state/reports.log" ||
    fail "the unreachable service is not reported: $output"
[[ ! -e "$state/audit.log" ]] || fail "the panel kept a trail of its own while the package names a service"
rm -rf "$state"
# As an administrator may: the settings emptied, each panel keeps its own trail.
sed -i 's/^service = .*/service = ""/' "$settings"

say "qph-panel as a normal user (plantop), from another folder, without arguments"
output="$(as_user "cd ~/elsewhere && QT_QPA_PLATFORM=offscreen timeout 60 qph-panel --seconds 4 --sim-speed 4 --auto-operator --operator-delay 200 2>&1")" ||
    fail "qph-panel failed: $output"
grep -q ' shows ' <<<"$output" || fail "qph-panel showed nothing: $output"
if grep ' shows .*"@' <<<"$output"; then fail "identifiers instead of texts"; fi
audit="$root/home/plantop/.local/state/QuenloParameterHandling/demo-plant/audit.log"
grep -Eq ' delivered by "anyone" for seq [0-9]+ sha256:[0-9a-f]{64}$' "$audit" 2>/dev/null || fail "no delivered answer in the user's state folder: $output"
[[ -z "$(ls -A "$root/home/plantop/elsewhere")" ]] || fail "qph-panel wrote into the folder it was started from"
[[ ! -e "$root/usr/share/QuenloParameterHandling/demo-plant/run" ]] || fail "run data inside /usr"
version="$(as_user "qph-panel --version")"
[[ "$version" =~ ^qph-panel\ [0-9]+\.[0-9]+ ]] || fail "qph-panel --version: $version"
as_user "MANPAGER=cat MANWIDTH=80 man qph-panel" | grep -q "qph-panel - Operator panel" || fail "man qph-panel"

say "purging the packages"
# apt wants a terminal for its log; without /dev/pts in the root it says so and goes on.
in_root "DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq quenlo-parameter-handling-dev quenlo-parameter-handling >/dev/null"
left="$(in_root "dpkg -S QuenloParameterHandling qph-panel 2>/dev/null" || true)"
[[ -z "$left" ]] || fail "dpkg still knows files of the packages: $left"
for path in "$registry" /var/lib/QuenloParameterHandling /usr/share/QuenloParameterHandling /usr/include/QuenloParameterHandling \
            /usr/libexec/QuenloParameterHandling /usr/bin/qph-panel /usr/lib/systemd/user/qph-panel.service; do
    [[ ! -e "$root$path" ]] || fail "$path is left after the purge"
done
compgen -G "$root/usr/lib/*/QuenloParameterHandling" >/dev/null && fail "the server library's folder is left"
say "passed: $version installed, ran as a normal user, registered, purged without a trace"
