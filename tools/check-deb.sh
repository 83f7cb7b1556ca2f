#!/usr/bin/env bash
# Checks the Debian packages that `cpack --preset native` made beside the
# archive (after tools/check-install.sh native): libquorvelN,
# libquorvel-updateN, libquorvel-dev, quorvel and python3-quorvel (for every
# architecture), made the way Debian makes a library's packages:
#   - each is in SHA256SUMS-linux-ARCH; lintian --pedantic finds no error or
#     warning beyond the overrides in contrib/debian;
#   - the fields: Depends (dpkg-shlibdeps: libusb-1.0; the tool on the
#     library, the -dev package on its exact version) that hold on this
#     machine, Suggests, Homepage and Maintainer as configured, Multi-Arch,
#     Installed-Size as dpkg counts it; shlibs asks
#     for >= this version; the symbols file names the exports at their
#     version node, and the library exports exactly those;
#   - the library, the .pc and the CMake package lie in /usr/lib/TRIPLET, the
#     .pc gives plain /usr paths; no binary carries a RUNPATH; every binary is
#     stripped, its debug information in the build tree, and hardened
#     (tools/elf-hardening.sh); the documents are the Linux ones, the large
#     ones compressed, no folder empty; the changelog is CHANGELOG.md's; each
#     package's bill of materials lists its files (tools/check-sbom.py);
#     each copyright file names every holder of fast_float that Debian's
#     does, and the notice of whatever the package's binaries link
#     statically (tools/check-notices.py);
#   - dpkg installs them into a throwaway root, where the tool in usr/bin runs
#     on the packaged library (on the simulated mouse only), a C host (pkg-config) and a CMake host
#     (find_package) build against libquorvel-dev and run, the Python
#     package is imported from the root and updates the simulated mouse, the
#     manual page (dated by the release, mandoc -Tlint clean, its REPORTING
#     BUGS naming the project's address) and completion are in place, and
#     dpkg -r and --purge leave nothing, not even the Python bytecode;
#   - the tool's maintainer scripts do nothing, without failing, where no
#     udev runs, and reload and trigger udev for the mouse where it does (as
#     root only: a mount namespace of their own stands in a /run/udev);
#   - the release archive, unpacked anywhere, runs from any folder.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/native
packages=$PWD/$build/packages
fail() {
    echo "check-deb: $*" >&2
    exit 1
}
step() {
    echo "check-deb: $*"
}
# shellcheck source=tools/elf-hardening.sh
source tools/elf-hardening.sh
[[ -f $build/CMakeCache.txt ]] || fail "build the native preset first"
cache() { sed -nE "s/^$1:[A-Z]+=(.*)$/\1/p" "$build/CMakeCache.txt"; }
version=$(cache CMAKE_PROJECT_VERSION)
major=${version%%.*}
hardware_id=$(cache QUORVEL_UPDATE_MODE_HARDWARE_ID | tr 'A-F' 'a-f')
vendor=${hardware_id%%:*} product=${hardware_id##*:}
arch=$(dpkg --print-architecture)
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
library=libquorvel$major
update_library=libquorvel-update$major
python=python3-quorvel
names=("$library" "$update_library" libquorvel-dev quorvel "$python")
# The Python package is the same on every architecture.
arch_of() { if [[ $1 == "$python" ]]; then echo all; else echo "$arch"; fi; }
deb_of() { echo "$packages/${1}_${version}_$(arch_of "$1").deb"; }
debs=()
for name in "${names[@]}"; do
    debs+=("$(deb_of "$name")")
    [[ -f ${debs[-1]} ]] || fail "no ${debs[-1]}: run tools/check-install.sh native (cpack --preset native) first"
done
archive=$(ls "$packages"/quorvel-"$version"-linux-*.tar.gz)
system=$(basename "$archive" .tar.gz)
sums=SHA256SUMS-${system#"quorvel-$version-"}
work=$PWD/$build/deb-check
rm -rf "$work"
mkdir -p "$work"

# ---- The checksums, lintian.
(cd "$packages" && sha256sum --quiet -c "$sums") || fail "$sums does not match $packages"
for deb in "${debs[@]}"; do
    grep -q "  $(basename "$deb")\$" "$packages/$sums" || fail "$sums does not list $(basename "$deb")"
done
lintian --fail-on error,warning --pedantic "${debs[@]}" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian: errors or warnings"; }
step "lintian --pedantic: $(grep -cE '^[EWIP]:' "$work/lintian.log" || true) tags ($(cat contrib/debian/*.lintian-overrides | grep -c '^[a-z]') overridden with their reason)"

# ---- Each package's bill of materials against its files.
expected_components=("fast_float libusb-1.0 libstdc++ libgcc_s" "libstdc++ libgcc_s" "" "libusb-1.0 libstdc++ libgcc_s" "")
for index in "${!names[@]}"; do
    # shellcheck disable=SC2086 # the components, one word each
    sbom=$(tools/check-sbom.py "${debs[index]}" ${expected_components[index]}) ||
        fail "the bill of materials of ${names[index]}"
    step "$sbom"
    notices=$(tools/check-notices.py "${debs[index]}") || fail "the notices of ${names[index]}"
    step "$notices"
done

# ---- The fields and the library's control files.
field() { dpkg-deb -f "$(deb_of "$1")" "$2"; }
for name in "${names[@]}"; do
    [[ $(field "$name" Homepage) == "$(cache QUORVEL_HOMEPAGE)" ]] || fail "$name: Homepage $(field "$name" Homepage)"
    [[ $(field "$name" Maintainer) == "$(cache QUORVEL_MAINTAINER)" ]] || fail "$name: Maintainer $(field "$name" Maintainer)"
    # Each dependency holds here, as apt would find it on a machine like this one.
    while read -r dependency relation wanted; do
        [[ " ${names[*]} " == *" $dependency "* ]] && continue
        have=$(dpkg-query -W -f='${Version}' "$dependency" 2>/dev/null) || fail "$name: dependency $dependency is not installed here"
        if [[ -n $relation ]]; then
            dpkg --compare-versions "$have" "$relation" "$wanted" || fail "$name: $dependency $have is not $relation $wanted"
        fi
    done < <(field "$name" Depends | tr ',' '\n' | sed -E 's/^ *([^ :]+)(:any)?( \(([<>=]+) ([^)]+)\))?.*/\1 \4 \5/')
done
depends=$(field quorvel Depends)
grep -q 'libusb-1.0-0' <<<"$(field "$library" Depends)" || fail "$library names no libusb-1.0: $(field "$library" Depends)"
grep -qF "$library (>= $version)" <<<"$depends" || fail "quorvel does not depend on $library (>= $version): $depends"
[[ $(field libquorvel-dev Depends) == "$library (= $version), $update_library (= $version)" ]] ||
    fail "libquorvel-dev: Depends $(field libquorvel-dev Depends)"
grep -qF "$library (>= $version)" <<<"$(field "$update_library" Depends)" ||
    fail "$update_library does not depend on $library (>= $version): $(field "$update_library" Depends)"
[[ $(field quorvel Suggests) == usbutils ]] || fail "quorvel suggests '$(field quorvel Suggests)', not usbutils"
step "quorvel: Depends $depends; Suggests usbutils; Homepage and Maintainer as configured"
# The module loads the update library of exactly its version.
[[ $(field "$python" Architecture) == all && $(field "$python" Section) == python &&
   $(field "$python" Depends) == "$update_library (= $version), python3:any" ]] ||
    fail "$python: Architecture $(field "$python" Architecture), Section $(field "$python" Section), Depends $(field "$python" Depends)"
step "$python: Architecture all, Section python, Depends $(field "$python" Depends)"

# Multi-Arch as deb-control(5) has it; Installed-Size counted from each
# package's files and control files as dpkg-gencontrol counts a package's
# build tree (deb-substvars(5)): a regular file or symbolic link by its size
# rounded up to KiB, 1 for anything else (the packages hold no hard links),
# control and md5sums not yet written. A package of several architectures at
# once must hold the same bytes in a shared path under each: outside
# usr/lib/TRIPLET, no file but those named by the architecture may speak of
# it or of the package's binaries.
# The Python package "no", dpkg's default for no field: the interpreter that
# imports it loads the update library of its own architecture.
declare -A multi_arch=(["$library"]=same ["$update_library"]=same [libquorvel-dev]=same [quorvel]=foreign ["$python"]=no)
for name in "${names[@]}"; do
    [[ $(field "$name" Multi-Arch) == "${multi_arch[$name]}" ]] ||
        fail "$name: Multi-Arch '$(field "$name" Multi-Arch)', not ${multi_arch[$name]}"
    tree=$work/trees/$name
    mkdir -p "$tree"
    dpkg-deb -x "$(deb_of "$name")" "$tree"
    dpkg-deb -e "$(deb_of "$name")" "$tree/DEBIAN"
    rm "$tree/DEBIAN/control" "$tree/DEBIAN/md5sums"
    counted=$(find "$tree" -printf '%y %s\n' | awk '{ total += ($1 == "f" || $1 == "l") ? int(($2 + 1023) / 1024) : 1 } END { print total }')
    [[ $(field "$name" Installed-Size) == "$counted" ]] ||
        fail "$name: Installed-Size $(field "$name" Installed-Size), its files take $counted KiB as dpkg counts"
    [[ ${multi_arch[$name]} == same ]] || continue
    specific=(-e "$triplet")
    while read -r sum _; do
        specific+=(-e "$sum")
    done < <(find "$tree/usr/lib/$triplet" -type f -exec sha256sum {} +)
    while IFS= read -r -d '' file; do
        ! zcat -f "$file" | grep -qF "${specific[@]}" ||
            fail "$name: ${file#"$tree"/} lies in a shared path but speaks of this architecture or its binaries"
    done < <(find "$tree" -type f ! -path "$tree/usr/lib/$triplet/*" ! -path "$tree/DEBIAN/*" ! -name "*_$arch.*" -print0)
done
sizes=$(for name in "${names[@]}"; do echo "$name $(field "$name" Installed-Size) KiB"; done | paste -sd ',' | sed 's/,/, /g')
step "Multi-Arch: same for $library, $update_library and libquorvel-dev (their shared paths alike on every architecture), foreign for quorvel, no field for $python; Installed-Size as dpkg counts: $sizes"

control=$work/control
mkdir -p "$control"
for name in "${names[@]}"; do
    dpkg-deb -e "$(deb_of "$name")" "$control/$name"
done
# A library's package: shlibs for this version or later, the ldconfig
# trigger, and a symbols file of exactly what the library exports at the
# version node of its version script.
check_library_package() {  # package, library base name (libquorvel), version script
    local package=$1 base=$2 map=$3 node exported listed
    [[ $(cat "$control/$package/shlibs") == "$base $major $package (>= $version)" ]] ||
        fail "$package: shlibs $(cat "$control/$package/shlibs")"
    grep -qx 'activate-noawait ldconfig' "$control/$package/triggers" || fail "$package has no ldconfig trigger"
    node=$(sed -nE 's/^(QUORVEL_[A-Z_]*[0-9.]+) \{.*/\1/p' "$map")
    dpkg-deb -x "$(deb_of "$package")" "$work/contents"
    exported=$(nm -D --defined-only "$work/contents/usr/lib/$triplet/$base.so.$version" | awk '{print $3}' |
               sed -E "s/@@$node\$//; s/^$node\$/$node/" | LC_ALL=C sort)
    listed=$(sed -nE "s/^ ([A-Za-z_0-9.]+)@$node $version\$/\1/p" "$control/$package/symbols" | LC_ALL=C sort)
    [[ -n $listed && $listed == "$exported" ]] || fail "$package: the symbols file lists '$listed', the library exports '$exported'"
    head -n 1 "$control/$package/symbols" | grep -qx "$base.so.$major $package #MINVER#" ||
        fail "$package: the symbols file is not for $base.so.$major"
    step "$package: shlibs '$base $major $package (>= $version)', the ldconfig trigger, a symbols file of the $(wc -l <<<"$listed") names at $node"
}
check_library_package "$library" libquorvel platform/posix/Exports.map
check_library_package "$update_library" libquorvel-update programs/update-library/Exports.map

# ---- The files: where they lie, stripped, hardened, without RUNPATH.
for name in libquorvel-dev quorvel "$python"; do
    dpkg-deb -x "$(deb_of "$name")" "$work/contents"
done
contents=$work/contents
for file in "usr/lib/$triplet/libquorvel.so.$version" "usr/lib/$triplet/libquorvel.so.$major" "usr/lib/$triplet/libquorvel.so" \
            "usr/lib/$triplet/libquorvel-update.so.$version" "usr/lib/$triplet/libquorvel-update.so.$major" \
            "usr/lib/$triplet/libquorvel-update.so" "usr/lib/$triplet/pkgconfig/quorvel-update.pc" \
            "usr/lib/$triplet/pkgconfig/quorvel.pc" "usr/lib/$triplet/cmake/Quorvel/QuorvelConfig.cmake" \
            usr/include/quorvel.h usr/include/quorvel-update.h usr/share/doc/libquorvel-dev/hosts.md.gz \
            usr/bin/quorvel-update usr/lib/python3/dist-packages/quorvel/__init__.py \
            usr/lib/python3/dist-packages/quorvel/py.typed; do
    [[ -e $contents/$file || -L $contents/$file ]] || fail "the packages hold no $file"
done
[[ ! -e $contents/usr/lib/pkgconfig && ! -e $contents/usr/lib/cmake && -z $(find "$contents/usr/lib" -maxdepth 1 -name 'libquorvel*') ]] ||
    fail "the packages still hold something of the library in usr/lib rather than usr/lib/$triplet"
pc=$contents/usr/lib/$triplet/pkgconfig/quorvel.pc
grep -qx 'prefix=/usr' "$pc" && ! grep -q 'pcfiledir\|\.\./' "$pc" || fail "the packaged .pc does not give plain /usr paths: $(cat "$pc")"
[[ $(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --variable=libdir quorvel) == "/usr/lib/$triplet" ]] ||
    fail "the packaged .pc's libdir is not /usr/lib/$triplet"
while IFS= read -r -d '' binary; do
    name=$(basename "$binary")
    [[ $(file -b "$binary") == *", stripped"* ]] || fail "$name is not stripped: $(file -b "$binary")"
    ! readelf -d "$binary" | grep -qE '\((RUNPATH|RPATH)\)' || fail "$name carries $(readelf -d "$binary" | grep -E 'R(UN)?PATH')"
    link=$(objcopy --dump-section .gnu_debuglink=/dev/stdout "$binary" 2>/dev/null | tr -d '\0' | head -c 200) || true
    debug=$build/debug/$name.debug
    [[ -f $debug ]] || fail "no debug file $debug for $name"
    [[ $link == "$name.debug"* ]] || fail "$name names no $name.debug in .gnu_debuglink"
    id=$(readelf -n "$binary" | sed -nE 's/.*Build ID: ([0-9a-f]+)/\1/p')
    [[ -n $id && $(readelf -n "$debug" 2>/dev/null | sed -nE 's/.*Build ID: ([0-9a-f]+)/\1/p') == "$id" ]] ||
        fail "$debug is not the debug information of $name"
    step "$name: $(stat -c %s "$binary") bytes stripped, no RUNPATH, $(stat -c %s "$debug") bytes of debug information in $debug"
    hardening=$(elf_hardening "$binary" "$debug") || fail "$name is not hardened"
    step "$name: $hardening"
done < <(find "$contents" -type f -exec sh -c 'head -c 4 "$1" | grep -q "ELF"' _ {} \; -print0)
marked=$(elf_objects_marked "$build" "libquorvel.so.$version" quorvel-update) || fail "an object is not marked for IBT and SHSTK"
step "$marked (the binaries are not: the C library's start files lack it)"

# ---- The documents.
for name in "${names[@]}"; do
    doc=$contents/usr/share/doc/$name
    [[ -f $doc/copyright ]] || fail "$name has no uncompressed usr/share/doc/$name/copyright"
    [[ -f $doc/changelog.gz ]] || fail "$name has no changelog.gz"
    while IFS= read -r -d '' large; do
        fail "$name: ${large#"$contents"/} is above 4 KiB and not compressed"
    done < <(find "$doc" -type f -size +4k ! -name '*.gz' ! -name copyright -print0)
done
! compgen -G "$contents/usr/share/doc/quorvel/*[Ww]indows*" >/dev/null || fail "quorvel holds a Windows document"
empty=$(find "$contents" -type d -empty)
[[ -z $empty ]] || fail "the packages hold empty folders: $empty"
top_entry=$(zcat "$contents/usr/share/doc/quorvel/changelog.gz" | head -n 1)
top_version=$(sed -nE 's/^## ([^ ]+) \(([0-9-]+)\)$/\1/p' CHANGELOG.md | head -n 1)
top_date=$(sed -nE 's/^## ([^ ]+) \(([0-9-]+)\)$/\2/p' CHANGELOG.md | head -n 1)
[[ $top_entry == "quorvel ($top_version) unstable; urgency=medium" ]] || fail "the changelog begins '$top_entry', not with $top_version"
zcat "$contents/usr/share/doc/quorvel/changelog.gz" | grep -m1 '^ -- ' | grep -qF "$(LC_ALL=C date -u -d "$top_date" '+%a, %d %b %Y')" ||
    fail "the changelog's first entry is not dated $top_date"
[[ $(zcat "$contents/usr/share/doc/quorvel/changelog.gz" | grep -c '^quorvel (') == $(grep -c '^## ' CHANGELOG.md) ]] ||
    fail "the changelog has not one entry per version of CHANGELOG.md"
step "documents: copyright and changelog.gz (CHANGELOG.md, $top_version of $top_date first) in each package, the Linux ones only, those above 4 KiB compressed, no empty folder"

# ---- dpkg into a throwaway root: the scripts run outside it (DPKG_ROOT set),
# the dependencies are this machine's (checked above).
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/status" "$admin/available"
dpkg_root() {
    dpkg --root="$root" --admindir="$admin" --force-script-chrootless --force-depends --log=/dev/null "$@"
}
dpkg_root -i "${debs[@]}" >"$work/dpkg-install.log" 2>&1 || { cat "$work/dpkg-install.log" >&2; fail "dpkg -i failed"; }
tool=$root/usr/bin/quorvel-update
[[ -x $tool ]] || fail "no usr/bin/quorvel-update in the root"
# Without a RUNPATH the tool finds the library where the loader looks, here
# the root's /usr/lib/TRIPLET.
packaged=(env LD_LIBRARY_PATH="$root/usr/lib/$triplet" "$tool")
library_file=$("${packaged[@]:0:2}" ldd "$tool" | sed -nE 's/^\s*libquorvel\.so\.[0-9]+ => (\S+).*/\1/p')
library_file=$(realpath -e "$library_file") || fail "usr/bin/quorvel-update finds no libquorvel"
[[ $library_file == "$root/usr/lib/$triplet/"* ]] || fail "usr/bin/quorvel-update loads libquorvel from '$library_file'"
said=$(cd / && "${packaged[@]}" --version)
[[ $(head -n 1 <<<"$said") == "quorvel-update $version" ]] || fail "the packaged tool says '$said'"
(cd / && "${packaged[@]}" flash --sim --json >"$work/flash.json" 2>"$work/flash.err") ||
    { cat "$work/flash.err" >&2; fail "the packaged tool's flash --sim failed"; }
grep -q '"verified":true' "$work/flash.json" || fail "flash --sim was not verified: $(cat "$work/flash.json")"
# On the simulation: a run on USB would reach whatever mouse this machine has.
(cd / && "${packaged[@]}" info --sim --json >"$work/info.json" 2>"$work/info.err") ||
    { cat "$work/info.err" >&2; fail "the packaged tool's info --sim failed"; }
for field in '"ok":true' '"simulated":true' '"devices":1'; do
    grep -qF "$field" "$work/info.json" || fail "info --sim did not read the simulated mouse: $(cat "$work/info.json")"
done
for file in usr/lib/udev/rules.d/70-quorvel.rules usr/share/man/man1/quorvel-update.1.gz \
            usr/share/bash-completion/completions/quorvel-update; do
    [[ -f $root/$file ]] || fail "the package installed no $file"
done
MANWIDTH=80 man -l "$root/usr/share/man/man1/quorvel-update.1.gz" 2>/dev/null | grep -q 'quorvel-update flash' ||
    fail "man cannot show the packaged page"
lint=$(mandoc -Tlint -W warning "$root/usr/share/man/man1/quorvel-update.1.gz" 2>&1) || fail "mandoc -Tlint warns: $lint"
page_date=$(zcat "$root/usr/share/man/man1/quorvel-update.1.gz" | sed -nE 's/^\.TH [^ ]+ [0-9] "?([0-9-]+)"? .*/\1/p')
[[ $page_date == "$top_date" ]] || fail "the manual page is dated '$page_date', the release $top_date"
MANWIDTH=200 man -l "$root/usr/share/man/man1/quorvel-update.1.gz" 2>/dev/null | grep -A2 '^REPORTING BUGS' |
    grep -qF "$(cache QUORVEL_HOMEPAGE)" || fail "the manual page's REPORTING BUGS does not name $(cache QUORVEL_HOMEPAGE)"
step "dpkg -i into $root: usr/bin/quorvel-update runs on ${library_file#"$root"}, flash --sim verified, info --sim"

# The -dev package, as a host's build uses it: pkg-config's paths and the
# CMake package both lead into the root.
printf 'quorvel-sim-state 1\nversion 3.41\nimage 0\n' >"$work/mouse.state"
host_env=(env QUORVEL_BUS=sim QUORVEL_SIM_STATE="$work/mouse.state" LD_LIBRARY_PATH="$root/usr/lib/$triplet")
flags=$(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$root/usr/lib/$triplet/pkgconfig pkg-config --cflags --libs quorvel)
# shellcheck disable=SC2086 # pkg-config's words
cc -o "$work/c-host" tests/consumers/hosts/version.c $flags >"$work/c-host.log" 2>&1 ||
    { cat "$work/c-host.log" >&2; fail "the C host does not build with the packaged .pc ($flags)"; }
[[ $("${host_env[@]}" "$work/c-host") == "firmware version 3.41, takes firmware writes: yes" ]] ||
    fail "the C host built with the packaged .pc did not read the simulated mouse's version"
cmake -G Ninja -S tests/consumers/cmake -B "$work/cmake-host" -DCMAKE_PREFIX_PATH="$root/usr" \
    >"$work/cmake-host.log" 2>&1 && cmake --build "$work/cmake-host" >>"$work/cmake-host.log" 2>&1 ||
    { cat "$work/cmake-host.log" >&2; fail "the CMake host does not build with the packaged CMake package"; }
grep -qF "from $root/usr/lib/$triplet/cmake/Quorvel" "$work/cmake-host.log" ||
    fail "the CMake host did not find Quorvel in $root/usr/lib/$triplet/cmake/Quorvel"
[[ $("${host_env[@]}" "$work/cmake-host/quorvel-host") == "firmware version 3.41, takes firmware writes: yes" ]] ||
    fail "the CMake host did not read the simulated mouse's version"
step "libquorvel-dev: a C host (pkg-config: $flags) and a CMake host (find_package from usr/lib/$triplet/cmake/Quorvel) build and read the simulated mouse"
# The update library's C host of docs/hosts.md: a whole update of the
# embedded image on the simulated mouse, through the packaged libraries.
printf 'quorvel-sim-state 1\nversion 1.05\nimage 0\n' >"$work/update-mouse.state"
flags=$(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$root/usr/lib/$triplet/pkgconfig pkg-config --cflags --libs quorvel-update)
# The linker looks for libquorvel.so.1, which the update library needs, where
# the loader would: in the root, that is LD_LIBRARY_PATH.
# shellcheck disable=SC2086 # pkg-config's words
LD_LIBRARY_PATH=$root/usr/lib/$triplet cc -std=c89 -pedantic -Wall -Werror -o "$work/update-host" \
    tests/consumers/hosts/update.c $flags >"$work/update-host.log" 2>&1 ||
    { cat "$work/update-host.log" >&2; fail "the update host does not build with the packaged quorvel-update.pc ($flags)"; }
said=$(env QUORVEL_BUS=sim QUORVEL_SIM_CLOCK=virtual QUORVEL_SIM_STATE="$work/update-mouse.state" \
       LD_LIBRARY_PATH="$root/usr/lib/$triplet" "$work/update-host" embedded) || fail "the update host failed: $said"
grep -q '^error=none end=updated verified=1 ' <<<"$said" || fail "the update host did not update the simulated mouse: $said"
step "libquorvel-dev: the update library's C host (pkg-config: $flags) updated the simulated mouse"
# The Python package from the root, by Debian's python3, on the root's
# libraries: imported and updating the simulated mouse with docs/hosts.md's
# script. Its bytecode is written beside it, as when root imports it, and
# the package's prerm must take it away again.
python_env=(env -u PYTHONDONTWRITEBYTECODE -u QUORVEL_UPDATE_LIBRARY PYTHONPATH="$root/usr/lib/python3/dist-packages"
            LD_LIBRARY_PATH="$root/usr/lib/$triplet" QUORVEL_BUS=sim QUORVEL_SIM_CLOCK=virtual)
module=$("${python_env[@]}" /usr/bin/python3 -s -c 'import quorvel; print(quorvel.__file__)') || fail "the packaged module does not import"
[[ $module == "$root/usr/lib/python3/dist-packages/quorvel/__init__.py" ]] || fail "python3 imported quorvel from $module"
said=$("${python_env[@]}" /usr/bin/python3 -s tests/consumers/hosts/update.py 2>/dev/null) || fail "the packaged module's update failed: $said"
[[ $said == "firmware updated: version 1.05 -> "* ]] || fail "the packaged module did not update the simulated mouse: $said"
[[ -d $root/usr/lib/python3/dist-packages/quorvel/__pycache__ ]] || fail "python3 wrote no bytecode beside the packaged module"
step "$python: imported from ${module#"$root"}, updated the simulated mouse: $said"

dpkg_root -r "${names[@]}" >"$work/dpkg-remove.log" 2>&1 || { cat "$work/dpkg-remove.log" >&2; fail "dpkg -r failed"; }
dpkg_root --purge "${names[@]}" >>"$work/dpkg-remove.log" 2>&1 || { cat "$work/dpkg-remove.log" >&2; fail "dpkg --purge failed"; }
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg*')
[[ -z $left ]] || fail "dpkg -r and --purge left behind: $left"
step "dpkg -r and --purge left nothing behind"

# ---- The tool's maintainer scripts, by themselves.
scripts=$control/quorvel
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
trigger --subsystem-match=usb --attr-match=idVendor=$vendor --attr-match=idProduct=$product
control --reload-rules
trigger --subsystem-match=usb --attr-match=idVendor=$vendor --attr-match=idProduct=$product"
    [[ $(cat "$work/udevadm.log") == "$expected" ]] || fail "where udev runs the scripts called: $(cat "$work/udevadm.log")"
    step "maintainer scripts: nothing without udev; with it, reload and trigger for $vendor:$product"
else
    step "maintainer scripts: nothing without udev (the udev case needs root and unshare)"
fi

# ---- The release archive, unpacked elsewhere, from any folder.
mkdir -p "$work/unpacked" "$work/elsewhere"
tar -xzf "$archive" -C "$work/unpacked"
top=$work/unpacked/$(basename "$archive" .tar.gz)
(cd "$work/elsewhere" && env -u LD_LIBRARY_PATH "$top/bin/quorvel-update" --sim info >/dev/null 2>&1) ||
    fail "the unpacked archive's tool does not run from another folder"
step "archive: bin/quorvel-update runs from any folder"
for binary in "$top/bin/quorvel-update" "$top/lib/libquorvel.so.$version"; do
    hardening=$(elf_hardening "$binary" "$build/debug/$(basename "$binary").debug") ||
        fail "the archive's $(basename "$binary") is not hardened"
done
step "archive: its binaries are hardened"
for deb in "${debs[@]}" "$archive"; do
    step "$(basename "$deb"): $(stat -c %s "$deb") bytes"
done
