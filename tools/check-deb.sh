#!/usr/bin/env bash
# Checks the Debian package that `cpack --preset native` made beside the
# archive (after tools/check-install.sh native):
#   - it is in SHA256SUMS, lintian finds no error or warning left unexplained;
#   - its Depends (from dpkg-shlibdeps) name libusb-1.0 and hold on this machine;
#   - its binaries are stripped, with their debug information in the build tree,
#     and hardened (tools/elf-hardening.sh);
#   - dpkg installs it into a throwaway root, where the tool in usr/bin runs on
#     the package's own library, the manual page and completion are in place,
#     and dpkg -r and --purge leave nothing behind;
#   - its maintainer scripts do nothing, without failing, where no udev runs,
#     and reload and trigger udev where it does (as root only: a mount
#     namespace of their own stands in a /run/udev);
#   - the release archive, unpacked anywhere, runs from any folder.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/native
packages=$PWD/$build/packages
fail() {
    echo "check-deb: $*" >&2
    exit 1
}
# shellcheck source=tools/elf-hardening.sh
source tools/elf-hardening.sh
step() {
    echo "check-deb: $*"
}
[[ -f $build/CMakeCache.txt ]] || fail "build the native preset first"
version=$(sed -nE 's/^CMAKE_PROJECT_VERSION:STATIC=(.+)$/\1/p' "$build/CMakeCache.txt")
vendor=$(sed -nE 's/^QUORVEL_UPDATE_MODE_HARDWARE_ID:STRING=([0-9A-F]{4}):.*$/\1/p' "$build/CMakeCache.txt" | tr 'A-F' 'a-f')
deb=$packages/quorvel_${version}_$(dpkg --print-architecture).deb
archive=$(ls "$packages"/quorvel-"$version"-linux-*.tar.gz)
[[ -f $deb ]] || fail "no $deb: run tools/check-install.sh native (cpack --preset native) first"
work=$PWD/$build/deb-check
rm -rf "$work"
mkdir -p "$work"

# ---- The checksum, lintian, the fields.
grep -q "  $(basename "$deb")\$" "$packages/SHA256SUMS" || fail "SHA256SUMS does not list $(basename "$deb")"
(cd "$packages" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match $packages"
lintian --fail-on error,warning --pedantic "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian: errors or warnings"; }
step "lintian: $(grep -cE '^[EWIP]:' "$work/lintian.log" || true) tags ($(grep -c '^quorvel: ' contrib/debian/lintian-overrides) overridden with their reason)"

depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libusb-1.0-0' <<<"$depends" || fail "Depends names no libusb-1.0: $depends"
# Each dependency holds here, as apt would find it on a machine like this one.
while read -r name relation wanted; do
    have=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null) || fail "dependency $name is not installed here"
    if [[ -n $relation ]]; then
        dpkg --compare-versions "$have" "$relation" "$wanted" || fail "$name $have is not $relation $wanted"
    fi
done < <(tr ',' '\n' <<<"$depends" | sed -E 's/^ *([^ ]+)( \(([<>=]+) ([^)]+)\))?.*/\1 \3 \4/')
step "Depends: $depends"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx './shlibs' || fail "the package has no shlibs file"

# ---- Stripped binaries, the debug information kept.
dpkg-deb -x "$deb" "$work/contents"
while IFS= read -r -d '' binary; do
    name=$(basename "$binary")
    [[ $(file -b "$binary") == *", stripped"* ]] || fail "$name is not stripped: $(file -b "$binary")"
    link=$(objcopy --dump-section .gnu_debuglink=/dev/stdout "$binary" 2>/dev/null | tr -d '\0' | head -c 200) || true
    debug=$build/debug/$name.debug
    [[ -f $debug ]] || fail "no debug file $debug for $name"
    [[ $link == "$name.debug"* ]] || fail "$name names no $name.debug in .gnu_debuglink"
    id=$(readelf -n "$binary" | sed -nE 's/.*Build ID: ([0-9a-f]+)/\1/p')
    [[ -n $id && $(readelf -n "$debug" 2>/dev/null | sed -nE 's/.*Build ID: ([0-9a-f]+)/\1/p') == "$id" ]] ||
        fail "$debug is not the debug information of $name"
    step "$name: $(stat -c %s "$binary") bytes stripped, $(stat -c %s "$debug") bytes of debug information in $debug"
    hardening=$(elf_hardening "$binary" "$debug") || fail "$name is not hardened"
    step "$name: $hardening"
done < <(find "$work/contents" -type f -exec sh -c 'head -c 4 "$1" | grep -q "ELF"' _ {} \; -print0)

# ---- dpkg into a throwaway root: the scripts run outside it (DPKG_ROOT set),
# the dependencies are this machine's (checked above).
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/status" "$admin/available"
dpkg_root() {
    dpkg --root="$root" --admindir="$admin" --force-script-chrootless --force-depends --log=/dev/null "$@"
}
dpkg_root -i "$deb" >"$work/dpkg-install.log" 2>&1 || { cat "$work/dpkg-install.log" >&2; fail "dpkg -i failed"; }
tool=$root/usr/bin/quorvel-update
[[ -x $tool ]] || fail "no usr/bin/quorvel-update in the root"
library=$(env -u LD_LIBRARY_PATH ldd "$tool" | sed -nE 's/^\s*libquorvel\.so\.[0-9]+ => (\S+).*/\1/p')
library=$(realpath -e "$library") || fail "usr/bin/quorvel-update finds no libquorvel"
[[ $library == "$root/usr/lib/"* ]] || fail "usr/bin/quorvel-update loads libquorvel from '$library', not the package's usr/lib"
said=$(cd / && env -u LD_LIBRARY_PATH "$tool" --version)
[[ $(head -n 1 <<<"$said") == "quorvel-update $version" ]] || fail "the packaged tool says '$said'"
(cd / && env -u LD_LIBRARY_PATH "$tool" flash --sim --json >"$work/flash.json" 2>"$work/flash.err") ||
    { cat "$work/flash.err" >&2; fail "the packaged tool's flash --sim failed"; }
grep -q '"verified":true' "$work/flash.json" || fail "flash --sim was not verified: $(cat "$work/flash.json")"
# Without a mouse on USB the hint names the rule the package installed.
hint=$(cd / && env -u LD_LIBRARY_PATH "$tool" info 2>&1 || true)
grep -qF "$root/usr/lib/udev/rules.d/70-quorvel.rules" <<<"$hint" || fail "the no-mouse hint names no packaged rule: $hint"
for file in usr/lib/udev/rules.d/70-quorvel.rules usr/share/man/man1/quorvel-update.1.gz \
            usr/share/bash-completion/completions/quorvel-update usr/share/doc/quorvel/copyright \
            usr/share/doc/quorvel/changelog.gz usr/include/quorvel.h usr/lib/pkgconfig/quorvel.pc \
            usr/lib/cmake/Quorvel/QuorvelConfig.cmake; do
    [[ -f $root/$file ]] || fail "the package installed no $file"
done
MANWIDTH=80 man -l "$root/usr/share/man/man1/quorvel-update.1.gz" 2>/dev/null | grep -q 'quorvel-update flash' ||
    fail "man cannot show the packaged page"
step "dpkg -i into $root: usr/bin/quorvel-update runs on $library, flash --sim verified"

dpkg_root -r quorvel >"$work/dpkg-remove.log" 2>&1 || { cat "$work/dpkg-remove.log" >&2; fail "dpkg -r failed"; }
dpkg_root --purge quorvel >>"$work/dpkg-remove.log" 2>&1 || { cat "$work/dpkg-remove.log" >&2; fail "dpkg --purge failed"; }
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg*')
[[ -z $left ]] || fail "dpkg -r and --purge left behind: $left"
step "dpkg -r and --purge left nothing behind"

# ---- The maintainer scripts, by themselves.
scripts=$work/control
dpkg-deb -e "$deb" "$scripts"
fake=$work/fake-bin
mkdir -p "$fake"
printf '#!/bin/sh\necho "$*" >>"%s/udevadm.log"\nexit 1\n' "$work" >"$fake/udevadm"
chmod +x "$fake/udevadm"
for call in "postinst configure" "postrm remove" "postrm purge"; do
    # shellcheck disable=SC2086 # the script's name and its argument
    if [[ -d /run/udev ]]; then
        step "this machine runs udev: the scripts' no-udev case is not tried"
        break
    fi
    PATH=$fake:$PATH sh "$scripts/"$call || fail "$call failed without udev"
done
[[ ! -f $work/udevadm.log ]] || fail "the scripts called udevadm without udev: $(cat "$work/udevadm.log")"
if [[ $(id -u) -eq 0 ]] && unshare -m true 2>/dev/null; then
    # udevadm failing must not fail the installation either.
    unshare -m sh -c 'mount -t tmpfs tmpfs /run && mkdir /run/udev && PATH=$1:$PATH sh "$2/postinst" configure &&
                      PATH=$1:$PATH sh "$2/postrm" remove' _ "$fake" "$scripts" || fail "the scripts failed where udev runs"
    expected="control --reload-rules
trigger --subsystem-match=usb --attr-match=idVendor=$vendor
control --reload-rules
trigger --subsystem-match=usb --attr-match=idVendor=$vendor"
    [[ $(cat "$work/udevadm.log") == "$expected" ]] || fail "where udev runs the scripts called: $(cat "$work/udevadm.log")"
    step "maintainer scripts: nothing without udev; with it, reload and trigger for vendor $vendor"
else
    step "maintainer scripts: nothing without udev (the udev case needs root and unshare)"
fi

# ---- The release archive, unpacked elsewhere, from any folder.
mkdir -p "$work/unpacked" "$work/elsewhere"
tar -xzf "$archive" -C "$work/unpacked"
top=$work/unpacked/$(basename "$archive" .tar.gz)
(cd "$work/elsewhere" && env -u LD_LIBRARY_PATH "$top/bin/quorvel-update" --sim info >/dev/null 2>&1) ||
    fail "the unpacked archive's tool does not run from another folder"
hint=$(cd "$work/elsewhere" && env -u LD_LIBRARY_PATH "$top/bin/quorvel-update" info 2>&1 || true)
grep -qF "sudo cp $top/lib/udev/rules.d/70-quorvel.rules /etc/udev/rules.d/" <<<"$hint" ||
    fail "the archive's no-mouse hint does not name its rule: $hint"
step "archive: bin/quorvel-update runs from any folder and names its lib/udev/rules.d/70-quorvel.rules"
step "$(basename "$deb"): $(stat -c %s "$deb") bytes; $(basename "$archive"): $(stat -c %s "$archive") bytes"
