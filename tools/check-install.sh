#!/usr/bin/env bash
# Installs a built preset, builds and runs the consumer hosts against the
# install tree, and makes and checks the release archive.
#
# Usage: tools/check-install.sh native|windows   (after cmake --build --preset ...)
#
#   native:  build/native/install; the CMake host (find_package) run
#            against the library's simulated mouse (QUORVEL_BUS=sim); the
#            header in four language standards.
#   windows: build/windows/install; the MinGW host (libQuorvel.dll.a) and the
#            MSVC-ABI host (clang, lld-link, Quorvel.lib), both run under Wine
#            without a device; the header in four standards with both.
#   both:    the examples of docs/hosts.md and docs/windows.md (C with
#            pkg-config, CMake, Python, C# on Linux; CMake with MinGW under
#            Wine), one version everywhere, and the archive in
#            build/PRESET/packages with SHA256SUMS-SYSTEM, holding exactly the
#            install tree, its bill of materials checked against its files
#            (tools/check-sbom.py), the notice of everything its binaries
#            link statically and fast_float's whole (tools/check-notices.py);
#            the MSI installed and removed by msiexec.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${1:?usage: check-install.sh native|windows}
build=build/$preset
prefix=$PWD/$build/install
work=$PWD/$build/install-check
[[ -f $build/CMakeCache.txt ]] || { echo "check-install: build the $preset preset first" >&2; exit 1; }

fail() {
    echo "check-install: $preset: $*" >&2
    exit 1
}
step() {
    echo "check-install: $preset: $*"
}

rm -rf "$prefix" "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
listing=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
step "install tree $prefix:"
sed 's/^/    /' <<<"$listing"

version=$(sed -nE 's/^set\(PACKAGE_VERSION "([^"]+)"\)$/\1/p' "$prefix/lib/cmake/Quorvel/QuorvelConfigVersion.cmake")
[[ -n $version ]] || fail "no version in QuorvelConfigVersion.cmake"
major=${version%%.*}

if [[ $preset == windows ]]; then
    expected=(bin/Quorvel.dll bin/Quorvel.dll.debug bin/quorvel-update.exe bin/quorvel-updater.exe
              bin/QuorvelUpdate.dll lib/libQuorvelUpdate.dll.a
              lib/libQuorvel.dll.a lib/Quorvel.lib share/doc/quorvel/third-party/mingw-w64-runtime.copyright
              share/doc/quorvel/third-party/libstdcxx-fast_float.notice share/doc/quorvel/third-party/libstdcxx-ryu.notice
              share/doc/quorvel/windows.md share/doc/quorvel/images/updater-ready.png)
else
    expected=(lib/libquorvel.so "lib/libquorvel.so.$major" "lib/libquorvel.so.$version"
              lib/libquorvel-update.so "lib/libquorvel-update.so.$major" "lib/libquorvel-update.so.$version"
              lib/pkgconfig/quorvel.pc lib/pkgconfig/quorvel-update.pc bin/quorvel-update
              lib/udev/rules.d/70-quorvel.rules)
fi
expected+=(include/quorvel.h include/quorvel-update.h lib/cmake/Quorvel/QuorvelConfig.cmake
           lib/cmake/Quorvel/QuorvelConfigVersion.cmake lib/cmake/Quorvel/QuorvelTargets.cmake
           share/doc/quorvel/LICENSE share/doc/quorvel/README.md share/doc/quorvel/third-party/fast_float.copyright)
for file in "${expected[@]}"; do
    grep -qxF "$file" <<<"$listing" || fail "the install tree lacks $file"
done

# ---- One version: the package's, the library's own and the tool's.
if [[ $preset == windows ]]; then
    dll_version=$(strings -el "$prefix/bin/Quorvel.dll" | grep -A1 -x FileVersion | tail -n 1)
    [[ $dll_version == "$version" ]] || fail "Quorvel.dll's FileVersion is '$dll_version', the package's $version"
else
    soname=$(readelf -d "$prefix/lib/libquorvel.so" | sed -nE 's/.*Library soname: \[(.+)\]/\1/p')
    [[ $soname == "libquorvel.so.$major" ]] || fail "soname $soname, expected libquorvel.so.$major"
    pc_version=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --modversion quorvel)
    [[ $pc_version == "$version" ]] || fail "quorvel.pc says $pc_version, the package $version"
fi

# ---- Wine, for the Windows hosts: a prefix of their own, kept between runs.
wine_prefix=$PWD/$build/install-check-prefix
wine_up() {
    export WINEPREFIX=$wine_prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    if [[ ! -f $wine_prefix/.qv-prefix-complete ]]; then
        rm -rf "$wine_prefix"
        wineboot --init >"$work/wineboot.log" 2>&1 </dev/null
        wineserver -w
        touch "$wine_prefix/.qv-prefix-complete"
    fi
}
wine_down() {
    if [[ -n ${WINEPREFIX:-} ]]; then
        wineserver -k 2>/dev/null || true
    fi
}
trap wine_down EXIT

# The tool's first line names its own version, and a line about the library
# it loaded names the library's.
tool_version() {
    local -a run=("$@")
    local help
    help=$("${run[@]}" --help 2>&1 || true)
    if ! grep -q -- '--version' <<<"$help"; then
        step "quorvel-update has no --version yet: its version is not checked"
        return
    fi
    local said
    said=$("${run[@]}" --version | tr -d '\r')
    [[ $(head -n 1 <<<"$said") == "quorvel-update $version" ]] ||
        fail "quorvel-update --version says '$said', the package $version"
    if grep -q '^library ' <<<"$said" && ! grep -q "^library .*$version" <<<"$said"; then
        fail "quorvel-update --version names another library version: '$said'"
    fi
    step "quorvel-update --version: $(tr '\n' ' ' <<<"$said")"
}


# ---- The examples of the documentation (tools/doc-blocks.awk has the
# markers): each source block is its file, and this preset's command blocks
# run in order, in a copy of tests/consumers/hosts with PREFIX set, each
# output ending as the block after it says (carriage returns removed).
doc_examples() {
    local doc blocks kind_file kind arg body out="" lines
    local run=$work/hosts
    cp -r tests/consumers/hosts "$run"
    for doc in docs/hosts.md docs/windows.md; do
        blocks=$work/blocks/$(basename "$doc" .md)
        mkdir -p "$blocks"
        awk -v dir="$blocks" -f tools/doc-blocks.awk "$doc" || fail "$doc: the blocks cannot be read"
        for kind_file in "$blocks"/*.kind; do
            read -r kind arg <"$kind_file"
            body=${kind_file%.kind}.body
            case $kind in
            file)
                cmp -s "$body" "$arg" || fail "$doc: the block of $arg is not the file"
                ;;
            run)
                out=""
                [[ $arg == "$preset" ]] || continue
                out=$body.out
                (cd "$run" && PREFIX="$prefix" bash -euo pipefail "$body") >"$out" 2>&1 ||
                    { cat "$out" >&2; fail "$doc: the commands of ${kind_file%.kind}.body failed"; }
                ;;
            output)
                [[ -n $out ]] || continue
                lines=$(wc -l <"$body")
                if ! tr -d '\r' <"$out" | tail -n "$lines" | cmp -s - "$body"; then
                    cat "$out" >&2
                    fail "$doc: the output of ${out%.body.out}.body does not end as the page says"
                fi
                sed 's/^/    /' "$body"
                out=""
                ;;
            esac
        done
        step "$doc: its sources are the files, its $preset commands ran as it says"
    done
}

# ---- The consumer hosts.
cmake_host() {
    local name=$1
    shift
    cmake -G Ninja -S tests/consumers/cmake -B "$work/$name" -DCMAKE_PREFIX_PATH="$prefix" "$@" \
        >"$work/$name.log" 2>&1 || { cat "$work/$name.log" >&2; fail "configuring the $name host failed"; }
    cmake --build "$work/$name" >>"$work/$name.log" 2>&1 ||
        { cat "$work/$name.log" >&2; fail "building the $name host failed"; }
    step "$name host built, header compiled as C89, C99, C++11, C++20 (-Wall -Wextra -pedantic -Werror)"
}

# Runs a Windows host under Wine without a device; its exit code has one bit
# per failed check, and ExportFile must have written the embedded image.
windows_host() {
    local name=$1 image
    local run=$work/$name-run
    mkdir -p "$run"
    local status=0
    (cd "$run" && WINEPATH="$(winepath -w "$prefix/bin")" wine "$work/$name/quorvel-host.exe") \
        >"$run/out.log" 2>&1 || status=$?
    tr -d '\r' <"$run/out.log" | sed 's/^/    /'
    [[ $status -eq 0 ]] || fail "$name host: checks failed, exit code $status (see tests/consumers/cmake/WindowsHost.c)"
    image=$(sed -nE 's/^QUORVEL_IMAGE:FILEPATH=(.+)$/\1/p' "$build/CMakeCache.txt")
    image=${image:-$build/generated/sample-firmware.s19}
    cmp -s "$run/temp.bin" "$image" || fail "$name host: temp.bin is not the embedded image $image"
    step "$name host ran under Wine: no device counted or opened, the failure's message, temp.bin exported"
}

if [[ $preset == native ]]; then
    [[ $(find "$prefix/lib" -maxdepth 1 -name '*.so*' ! -name 'libquorvel-update.so*' | wc -l) -eq 3 ]] ||
        fail "the install tree holds shared libraries beside libquorvel.so and libquorvel-update.so"
    nm -D --defined-only "$prefix/lib/libquorvel.so.$version" | awk '{print $3}' | LC_ALL=C sort |
        diff -u tests/exports.txt - >&2 || fail "libquorvel.so exports more or less than the twelve functions"
    step "the installed libquorvel.so exports the twelve functions and nothing else"
    cmake_host cmake
    # A version of the test's own, so that the output shows it came through.
    printf 'quorvel-sim-state 1\nversion 2.17\nimage 0\n' >"$work/mouse.state"
    said=$(QUORVEL_BUS=sim QUORVEL_SIM_STATE="$work/mouse.state" "$work/cmake/quorvel-host")
    sed 's/^/    /' <<<"$said"
    [[ $said == "firmware version 2.17, takes firmware writes: yes" ]] ||
        fail "the CMake host did not read the simulated mouse's version 2.17"
    step "CMake host ran on the installed libquorvel.so against the simulated mouse"

    # The exports carry the version node QUORVEL_1.0, and a host linked before
    # they had one still loads: linked against an unversioned stand-in of the
    # same soname, its references name no version, and it runs on the
    # installed library, whose loader binds them to the default version.
    node=$(sed -nE 's/^(QUORVEL_[0-9.]+) \{.*/\1/p' platform/posix/Exports.map)
    objdump -T "$work/cmake/quorvel-host" | grep -qE "\($node\) +QueryNumberOfDevices\$" ||
        fail "a host linked now does not ask for QueryNumberOfDevices@$node"
    old=$work/unversioned
    mkdir -p "$old"
    sed -nE 's/^([A-Za-z]+)@@.*/void \1(void) {}/p' tests/exports.txt >"$old/stand-in.c"
    cc -shared -fPIC -Wl,-soname,libquorvel.so.$major -o "$old/libquorvel.so" "$old/stand-in.c"
    cc -o "$old/host" tests/consumers/hosts/version.c -I"$prefix/include" -L"$old" -lquorvel
    ! objdump -T "$old/host" | grep -q "$node" || fail "the host linked against the stand-in asks for $node"
    said=$(QUORVEL_BUS=sim QUORVEL_SIM_STATE="$work/mouse.state" LD_LIBRARY_PATH="$prefix/lib" "$old/host") ||
        fail "a host linked before the exports had a version does not run on the installed library"
    [[ $said == "firmware version 2.17, takes firmware writes: yes" ]] ||
        fail "a host linked before the exports had a version says '$said'"
    step "the exports are at $node; a host linked against the unversioned library runs on it: $said"

    tool_version "$prefix/bin/quorvel-update"
else
    cmake_host mingw -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-i686.cmake"
    cmake_host msvc -DCMAKE_TOOLCHAIN_FILE="$PWD/tests/consumers/cmake/clang-msvc-i686.cmake"
    # The MSVC-ABI host must have linked the DLL through Quorvel.lib: by the
    # plain names, which the DLL exports.
    imports=$(llvm-readobj --coff-imports "$work/msvc/quorvel-host.exe")
    grep -q "Name: Quorvel.dll" <<<"$imports" && grep -q "Symbol: QueryNumberOfDevices " <<<"$imports" ||
        fail "the MSVC-ABI host does not import QueryNumberOfDevices from Quorvel.dll"
    wine_up
    windows_host mingw
    windows_host msvc
    tool_version wine "$prefix/bin/quorvel-update.exe"
fi

doc_examples

# ---- The release archive: exactly the install tree, and its checksum.
cpack --preset "$preset" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
packages=$build/packages
archive=$(sed -nE 's/^CPack: - package: (.+\.(tar\.gz|zip)) generated\.$/\1/p' "$work/cpack.log")
[[ -f $archive ]] || fail "cpack named no archive"
top=$(basename "$archive")
top=${top%.tar.gz}
top=${top%.zip}
[[ $top == "quorvel-$version-"* ]] || fail "archive $top is not named for version $version"
sums=SHA256SUMS-${top#"quorvel-$version-"}
(cd "$packages" && sha256sum --quiet -c "$sums") || fail "$sums does not match $packages"
contents=$(cmake -E tar tf "$archive" | grep -v '/$' | sed "s|^$top/||" | LC_ALL=C sort)
# The install tree and the archive's bill of materials, made of its files.
expected_contents=$(printf '%s\nshare/doc/quorvel/quorvel.spdx.json\n' "$listing" | LC_ALL=C sort)
if [[ $contents != "$expected_contents" ]]; then
    diff <(echo "$expected_contents") <(echo "$contents") >&2 || true
    fail "the archive $archive differs from the install tree and its bill of materials"
fi
if [[ $preset == windows ]]; then
    msi=$packages/quorvel-$version-win32.msi
    [[ -f $msi ]] || fail "cpack made no $msi"
    grep -qE "^[0-9a-f]{64}  $(basename "$msi")\$" "$packages/$sums" || fail "$sums does not list $msi"
    # The shipped files only: no debug file goes into the package.
    msi_files=$(msiinfo export "$msi" File | tr -d '\r' | awk 'NR > 3 {print $3}' | LC_ALL=C sort | tr '\n' ' ')
    [[ $msi_files == "LICENSE.txt Quorvel.dll QuorvelUpdate.dll fast_float.copyright.txt libstdcxx-fast_float.notice.txt libstdcxx-ryu.notice.txt mingw-w64-runtime.copyright.txt quorvel-update.exe quorvel-updater.exe quorvel.spdx.json " ]] ||
        fail "the MSI holds $msi_files"
    step "MSI $msi ($(stat -c %s "$msi") bytes): $msi_files"
    # The tables as Windows Installer reads them. Each file's Version and
    # Language are those of its version resource (windres reads it back),
    # empty for a file without one: an empty Version makes it unversioned.
    msi_table() { msiinfo export "$msi" "$1" | tr -d '\r' | awk 'NR > 3'; }
    mkdir -p "$work/msi-files"
    msiextract -C "$work/msi-files" "$msi" >/dev/null
    versions=""
    while IFS=$'\x1f' read -r name version language; do
        name=${name##*|}
        resource=$(i686-w64-mingw32-windres -i "$(find "$work/msi-files" -name "$name")" -O rc 2>/dev/null || true)
        wanted=$(sed -nE 's/^ FILEVERSION ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)$/\1.\2.\3.\4/p' <<<"$resource")
        wanted_language=$(sed -nE 's/.*VALUE "Translation", (0x[0-9a-fA-F]+),.*/\1/p' <<<"$resource")
        [[ -z $wanted_language ]] || wanted_language=$((wanted_language))
        [[ $version == "$wanted" && $language == "$wanted_language" ]] ||
            fail "the MSI's File table gives $name version '$version' language '$language', the file has '$wanted' '$wanted_language'"
        [[ -z $version ]] || versions+=" $name $version ($language)"
    done < <(msi_table File | awk -F'\t' '{print $3 "\x1f" $5 "\x1f" $6}')
    [[ -n $versions ]] || fail "the MSI holds no versioned file"
    step "MSI File table: the versions of the files' resources:$versions; the rest unversioned"
    # A non-advertised shortcut's component keys on a value of its own under
    # HKCU (ICE38, ICE43); the uninstall entry is the installer's alone
    # (its EstimatedSize among the values it determines itself).
    shortcut_keys=$(awk -F'\t' 'FILENAME == ARGV[1] { shortcut[$4] = 1; next }
                                 FILENAME == ARGV[2] { if ($1 in shortcut) key[$6] = $1 " " $4; next }
                                 $1 in key { split(key[$1], c, " "); print c[1], (c[2] % 8 >= 4 ? "registry" : "file"), $2, $6; delete key[$1] }
                                 END { for (k in key) { split(key[k], c, " "); print c[1], "file", "-", "-" } }' \
                        <(msi_table Shortcut) <(msi_table Component) <(msi_table Registry))
    [[ -n $shortcut_keys ]] || fail "the MSI's shortcut components key on no registry value"
    while read -r component kind root owner; do
        [[ $kind == registry && $root == 1 && $owner == "$component" ]] ||
            fail "the shortcut component $component keys on a $kind of root $root owned by $owner, not its own HKCU value"
    done <<<"$shortcut_keys"
    ! msi_table Registry | awk -F'\t' '{print $3}' | grep -qi 'CurrentVersion\\Uninstall' ||
        fail "the MSI writes into the uninstall entry: $(msi_table Registry | grep -i 'CurrentVersion\\Uninstall')"
    step "MSI: the Start menu shortcut's component keys on its own HKCU value; nothing of the package's own in the uninstall entry"
    # The release's own MSI, its summary information made reproducible, as
    # msiexec takes it: installed silently, then removed.
    # A 32-bit package goes to the 32-bit Program Files of a 64-bit prefix.
    folder="$wine_prefix/drive_c/Program Files (x86)"
    [[ -d $folder ]] || folder="$wine_prefix/drive_c/Program Files"
    folder=$folder/Quorvel
    wine msiexec /i "$(winepath -w "$msi")" /qn </dev/null >"$work/msiexec.log" 2>&1 ||
        { cat "$work/msiexec.log" >&2; fail "msiexec /i $msi failed"; }
    for file in Quorvel.dll quorvel-update.exe quorvel.spdx.json fast_float.copyright.txt; do
        [[ -f $folder/$file ]] || fail "msiexec installed no $file in $folder"
    done
    wine msiexec /x "$(winepath -w "$msi")" /qn </dev/null >>"$work/msiexec.log" 2>&1 ||
        { cat "$work/msiexec.log" >&2; fail "msiexec /x $msi failed"; }
    [[ ! -e $folder/Quorvel.dll ]] || fail "msiexec /x left $folder/Quorvel.dll"
    step "MSI: msiexec /qn installs it into $folder and removes it again"
    msi_sbom=$(tools/check-sbom.py "$msi" fast_float mingw-w64-runtime gcc-runtime "fast_float in libstdc++" "Ryu in libstdc++") || fail "the MSI's bill of materials"
    step "$msi_sbom"
    msi_notices=$(tools/check-notices.py "$msi") || fail "the MSI's notices"
    step "$msi_notices"
fi
if [[ $preset == windows ]]; then
    sbom=$(tools/check-sbom.py "$archive" fast_float mingw-w64-runtime gcc-runtime "fast_float in libstdc++" "Ryu in libstdc++") || fail "the archive's bill of materials"
else
    sbom=$(tools/check-sbom.py "$archive" fast_float libusb-1.0 libstdc++ libgcc_s) || fail "the archive's bill of materials"
fi
step "$sbom"
notices=$(tools/check-notices.py "$archive") || fail "the archive's notices"
step "$notices"
step "archive $archive holds the install tree; $packages/$sums:"
sed 's/^/    /' "$packages/$sums"
