#!/usr/bin/env bash
# Checks the package of the fwupd plugin that `cpack --preset fwupd` made
# (after the fwupd preset's build and tests):
#   - it depends on exactly the Debian version of the fwupd installed here,
#     the one it was built against; lintian --pedantic finds nothing;
#   - it holds the module in that fwupd's plugin folder, without a RUNPATH,
#     the quirk file in fwupd's quirks folder and the plugin's README;
#   - dpkg installs it into a throwaway root, and Debian's fwupdtool of this
#     machine, told to take its plugins and quirks from that root, lists the
#     fake mouse with them; dpkg -r and --purge leave nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fwupd
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-fwupd-deb: $*" >&2; exit 1; }
step() { echo "check-fwupd-deb: $*"; }

debs=("$build"/packages/quorvel-fwupd-plugin_*.deb)
[[ -f ${debs[0]} && ${#debs[@]} -eq 1 ]] || fail "no single quorvel-fwupd-plugin package in $build/packages"
deb=${debs[0]}
fwupd=$(dpkg-query -W -f='${Version}' fwupd)
upstream=${fwupd#*:}
upstream=${upstream%-*}
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

depends=$(dpkg-deb -f "$deb" Depends)
[[ ", $depends, " == *", fwupd (= $fwupd), "* ]] || fail "Depends '$depends' does not name fwupd (= $fwupd)"
lint=$(lintian --pedantic "$deb" 2>&1 | grep -v '^running with root privileges' || true)
[[ -z $lint ]] || fail "lintian: $lint"
step "Depends: $depends; lintian --pedantic finds nothing"

root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/updates" "$admin/info"
touch "$admin/status"
dpkg_root() {
    dpkg --root="$root" --admindir="$admin" --force-script-chrootless --force-depends --log=/dev/null "$@"
}
dpkg_root -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
plugins=$root/usr/lib/$triplet/fwupd-$upstream
module=$plugins/libfu_plugin_quorvel.so
for file in "$module" "$root/usr/share/fwupd/quirks.d/quorvel.quirk" \
            "$root/usr/share/doc/quorvel-fwupd-plugin/README.md.gz"; do
    [[ -f $file ]] || fail "the package installed no ${file#"$root"}"
done
! readelf -d "$module" | grep -qE 'RPATH|RUNPATH' || fail "${module#"$root"} carries a RUNPATH"
QUORVEL_FWUPD_PLUGIN_DIR=$plugins QUORVEL_FWUPD_QUIRKS_DIR=$root/usr/share/fwupd/quirks.d \
    "$build/tests/fwupd/fwupd_plugin_tests" --gtest_filter='FwupdPlugin.ListsTheMouseInUpdateModeWithItsVersion' \
    >"$work/list.log" 2>&1 || { cat "$work/list.log" >&2; fail "fwupdtool did not list the fake mouse with the packaged plugin"; }
step "dpkg -i into $root: fwupdtool $fwupd lists the fake mouse with ${module#"$root"} and its quirk file"

dpkg_root -r quorvel-fwupd-plugin >"$work/dpkg.log" 2>&1 && dpkg_root --purge quorvel-fwupd-plugin >>"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg -r or --purge failed"; }
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg*')
[[ -z $left ]] || fail "dpkg -r and --purge left behind: $left"
step "dpkg -r and --purge left nothing behind"
