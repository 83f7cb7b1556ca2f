#!/usr/bin/env bash
# Installs the fwupd plugin's package into a clean Debian root, as a person
# would beside Debian's fwupd: a minimal Debian of this machine's release
# (debootstrap) holding nothing of this machine's, where apt takes Debian's
# fwupd for the package's exact dependency from the suites this machine
# installs from (the release, its updates, security), and that root's own
# fwupdtool loads the plugin. The fake mouse is check-fwupd-deb.sh's: its
# testbed lives in this machine's /run and /tmp, which a chroot would have to
# be given. The root has no /sys and no device nodes of USB, so nothing run in
# it can reach a device.
#
# Usage: tools/check-fwupd-root.sh [DEB]   (as root; DEB defaults to the
# package that cpack --preset fwupd made)
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "check-fwupd-root: $*" >&2; exit 1; }
step() { echo "check-fwupd-root: $*"; }

debs=("$@")
[[ $# -gt 0 ]] || debs=(build/fwupd/packages/quorvel-fwupd-plugin_*.deb)
[[ -f ${debs[0]} && ${#debs[@]} -eq 1 ]] || fail "no single quorvel-fwupd-plugin package in build/fwupd/packages"
deb=${debs[0]}
wanted=$(dpkg-deb -f "$deb" Depends | grep -oE 'fwupd \(= [^)]+\)') || fail "the package names no exact fwupd"
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root

started=$SECONDS
debootstrap --variant=minbase "$suite" "$root" http://deb.debian.org/debian >"$work/debootstrap.log" 2>&1 ||
    { tail -n 30 "$work/debootstrap.log" >&2; fail "debootstrap of $suite failed"; }
cat >"$root/etc/apt/sources.list" <<SOURCES
deb http://deb.debian.org/debian $suite main
deb http://deb.debian.org/debian $suite-updates main
deb http://deb.debian.org/debian-security $suite-security main
SOURCES
# Nothing the packages install is started (invoke-rc.d asks this first).
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
cp "$deb" "$root/tmp/"
step "a minimal $suite in $((SECONDS - started)) s"

# A command in the root, with a /proc of its own mount namespace (apt and
# dpkg read it), which goes when the command ends.
in_root() {
    unshare --mount --propagation private sh -c 'mount -t proc proc "$0/proc" && exec chroot "$0" "$@"' "$root" \
        env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"
}
started=$SECONDS
in_root sh -c "apt-get update -qq && apt-get install -y -qq --no-install-recommends /tmp/${deb##*/}" \
    >"$work/apt.log" 2>&1 || { tail -n 30 "$work/apt.log" >&2; fail "apt-get install of ${deb##*/} failed"; }
fwupd=$(in_root dpkg-query -W -f='${Version}' fwupd)
[[ "fwupd (= $fwupd)" == "$wanted" ]] || fail "apt installed fwupd $fwupd, the package asks for $wanted"
step "apt-get install ${deb##*/}: Debian's fwupd $fwupd with it, in $((SECONDS - started)) s"

in_root fwupdtool get-plugins --json >"$work/plugins.json" 2>"$work/plugins.log" ||
    { cat "$work/plugins.log" >&2; fail "fwupdtool get-plugins failed in the root"; }
flags=$(python3 -c '
import json, sys
plugins = {p["Name"]: p.get("Flags", []) for p in json.load(open(sys.argv[1])).get("Plugins", [])}
print(" ".join(plugins["quorvel"]) if "quorvel" in plugins else "absent")' "$work/plugins.json")
[[ " $flags " == *" modular "* && " $flags " != *" disabled "* && " $flags " != *" failed-open "* ]] ||
    fail "the root's fwupdtool lists the plugin quorvel as: $flags"
step "the root's fwupdtool loads the plugin from its module ($flags)"
