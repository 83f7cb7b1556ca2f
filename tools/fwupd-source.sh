#!/usr/bin/env bash
# Makes the tree the fwupd plugin builds against: Debian's source of the
# fwupd installed here, exactly its version, with Debian's patches applied,
# set up by meson in its build/ folder and only the generated headers made
# (seconds; none of fwupd is compiled). The plugin library of fwupd is
# private to each version, so nothing else will do.
#
# Usage: tools/fwupd-source.sh [DIR]   (default build/fwupd-source)
# Leaves DIR/source (a link to fwupd-VERSION), which the fwupd preset names
# as QUORVEL_FWUPD_SOURCE. Does nothing when DIR already holds that version.
#
# The source comes through a sources list of its own with a deb-src line,
# kept in DIR: the system's apt lists stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/fwupd-source}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

version=$(dpkg-query -W -f='${Version}' fwupd 2>/dev/null) ||
    { echo "fwupd-source: fwupd is not installed (tools/install-deps.sh native)" >&2; exit 1; }
upstream=${version#*:}
upstream=${upstream%-*}
stamp=$dir/source/build/quorvel-fwupd-version
if [[ -f $stamp && $(cat "$stamp") == "$version" ]]; then
    exit 0
fi

source tools/debian-source-apt.sh
apt_options "$dir"
apt-get "${options[@]}" update -qq
rm -rf "$dir/fwupd-$upstream"
(cd "$dir" && apt-get "${options[@]}" source -qq "fwupd=$version" >/dev/null)
ln -sfn "fwupd-$upstream" "$dir/source"

# Only what the plugin's headers need: every optional part off, and none of
# the programs, tests or documents (bookworm's meson also rejects the test
# files of this fwupd).
meson setup "$dir/source/build" "$dir/source" --wrap-mode=nofallback \
    -Dbuild=standalone -Dtests=false -Ddocs=disabled -Dman=false -Dintrospection=disabled \
    -Dbash_completion=false -Dfish_completion=false -Dplugin_flashrom=disabled \
    -Dplugin_modem_manager=disabled -Dpolkit=disabled -Dsystemd=disabled -Dgnutls=disabled \
    -Dcbor=disabled -Dblkid=disabled -Dlibdrm=disabled -Dlibmnl=disabled -Dprotobuf=disabled \
    -Dreadline=disabled -Dpassim=disabled -Dvalgrind=disabled -Dumockdev_tests=disabled \
    -Defi_binary=false -Dplugin_uefi_capsule_splash=false -Dhsi=disabled -Dbluez=disabled \
    -Dmetainfo=false -Dfirmware-packager=false -Dlibarchive=disabled \
    -Dvendor_ids_dir=/usr/share/misc >"$dir/meson-setup.log" ||
    { cat "$dir/meson-setup.log" >&2; exit 1; }
headers=$(ninja -C "$dir/source/build" -t targets all | sed -n 's|^\(libfwupdplugin/[^:]*-struct\.h\):.*|\1|p')
ninja -C "$dir/source/build" $headers >/dev/null
echo "$version" >"$stamp"
echo "fwupd-source: fwupd $version in $dir/source"
