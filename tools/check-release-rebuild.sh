#!/usr/bin/env bash
# A signed Windows release, checked against its commit built again: the
# release's files are the commit's plus signatures that nobody without the
# key can make again, so the signatures are taken from the release and put on
# the rebuilt files at the step that would sign them.
#   - each signed file of the release's zip (Quorvel.dll and both programs)
#     and the MSI give up their signatures (osslsigncode extract-signature);
#   - the commit is exported (git archive) and built from nothing, and cpack
#     makes the release with QUORVEL_SIGN_SIGNATURES (cmake/Signing.cmake):
#     the DLL and both programs get their signatures (osslsigncode
#     attach-signature) before the zip and the MSI take them, and the MSI,
#     made of the signed programs, gets its own, as the release build signs;
#   - every package of SHA256SUMS-win32, that file itself, and every file of
#     the zip and of the MSI are compared byte for byte with the release's;
#     the ones that differ are named, and a signature that does not fit its
#     rebuilt file is named too;
#   - with --keyring, gpgv checks the release's SHA256SUMS-win32.asc against
#     the rebuilt SHA256SUMS-win32;
#   - when the release holds the Linux packages too (SHA256SUMS-linux-ARCH,
#     ARCH this machine's), the export builds the native preset as well, and
#     they are compared package by package (they carry no Authenticode
#     signature), with their SHA256SUMS and its signature.
# Exits 0 when everything is identical, 1 when anything differs.
#
# Usage: tools/check-release-rebuild.sh [--keyring KEYRING] RELEASE COMMIT
#        tools/check-release-rebuild.sh [--keyring KEYRING] --build FOLDER RELEASE
# RELEASE is a folder holding the release's SHA256SUMS-win32 and what it
# lists. With --build, no export: FOLDER is a windows build of the release's
# sources, already built, configured with the signatures for the one cpack
# run and configured back without any key at the end. The work is done in
# build/release-rebuild, with --build in FOLDER/release-rebuild.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "check-release-rebuild: $*" >&2
    exit 1
}
step() {
    echo "check-release-rebuild: $*"
}
usage="usage: check-release-rebuild.sh [--keyring KEYRING] RELEASE COMMIT | [--keyring KEYRING] --build FOLDER RELEASE"

keyring="" build="" commit=""
while [[ ${1:-} == --* ]]; do
    case $1 in
        --keyring) keyring=$(realpath "${2:?$usage}") ;;
        --build) build=$(realpath "${2:?$usage}") ;;
        *) fail "$usage" ;;
    esac
    shift 2
done
if [[ -n $build ]]; then
    (($# == 1)) || fail "$usage"
    [[ -f $build/CPackConfig.cmake ]] || fail "$build is not a configured build folder"
else
    (($# == 2)) || fail "$usage"
    commit=$(git rev-parse --verify "$2^{commit}") || fail "no commit $2 here"
fi
release=$(realpath "$1")
sums_name=SHA256SUMS-win32
[[ -f $release/$sums_name ]] || fail "no $sums_name in $release"
zip_name=$(awk '$2 ~ /-win32\.zip$/ {print $2}' "$release/$sums_name")
msi_name=$(awk '$2 ~ /-win32\.msi$/ {print $2}' "$release/$sums_name")
[[ -n $zip_name && -n $msi_name ]] || fail "$release/$sums_name names no zip and MSI"
[[ -f $release/$zip_name && -f $release/$msi_name ]] || fail "$release lacks $zip_name or $msi_name"
# The Linux packages of this machine's kind, as the native preset makes them.
linux_sums=SHA256SUMS-linux-$(uname -m)
[[ -f $release/$linux_sums ]] || linux_sums=""
if [[ -n $linux_sums && -n $build ]]; then
    step "$linux_sums and its packages not checked: --build makes the Windows packages alone"
    linux_sums=""
fi

top=${build:-$PWD/build}/release-rebuild
signatures=$top/signatures
rm -rf "$top"
mkdir -p "$signatures" "$top/release/zip" "$top/release/msi" "$top/rebuild/zip" "$top/rebuild/msi"

# ---- The release's signatures, one per signed file, named after it.
(cd "$top/release/zip" && unzip -q "$release/$zip_name") || fail "$zip_name does not unpack"
signed=() unsigned=()
take() {  # FILE
    local name
    name=$(basename "$1")
    if osslsigncode extract-signature -in "$1" -out "$signatures/$name.p7" >"$top/extract-$name.log" 2>&1; then
        signed+=("$name")
    else
        rm -f "$signatures/$name.p7"
        unsigned+=("$name")
    fi
}
for file in "$top"/release/zip/*/bin/*.dll "$top"/release/zip/*/bin/*.exe; do
    if [[ -f $file ]]; then take "$file"; fi
done
take "$release/$msi_name"
step "signatures taken from ${signed[*]:-nothing}${unsigned[*]:+; none in ${unsigned[*]} (left unsigned)}"

# ---- The release made again, with those signatures.
run() {  # LOG COMMAND...
    local log=$top/$1.log
    shift
    "$@" >"$log" 2>&1 || { tail -n 40 "$log" >&2; fail "$* failed (its log: $log)"; }
}
started=$SECONDS
if [[ -n $build ]]; then
    unconfigure() {
        cmake -U QUORVEL_SIGN_SIGNATURES "$build" >"$top/unconfigure.log" 2>&1 ||
            { cat "$top/unconfigure.log" >&2; echo "check-release-rebuild: could not configure $build back" >&2; }
    }
    trap unconfigure EXIT
    # The keys out first, or they would sign instead.
    run configure cmake -U 'QUORVEL_SIGN_*' -U QUORVEL_CHECKSUMS_GPG_KEY \
        -DQUORVEL_SIGN_SIGNATURES="$signatures" "$build"
    run cpack cpack --config "$build/CPackConfig.cmake" -B "$top/packages"
    packages=$top/packages
    step "made again by cpack in $build in $((SECONDS - started)) s"
else
    source=$top/source
    mkdir -p "$source"
    git archive --format=tar "$commit" | tar -xf - -C "$source"
    (
        cd "$source"
        # The commit's time, as git archive wrote it into the export.
        unset SOURCE_DATE_EPOCH
        run configure cmake --preset windows -DQUORVEL_SIGN_SIGNATURES="$signatures"
        run build cmake --build --preset windows --target Quorvel quorvel-update quorvel-updater \
            quorvel_msvc_import_library
        run cpack cpack --preset windows
        if [[ -n $linux_sums ]]; then
            run native-configure cmake --preset native
            run native-build cmake --build --preset native --target quorvel quorvel-update quorvel-update-man
            run native-cpack cpack --preset native
        fi
    ) || exit 1
    packages=$source/build/windows/packages
    linux_packages=$source/build/native/packages
    step "commit $commit exported to $source, built and packaged in $((SECONDS - started)) s"
fi
grep -q "signatures in $signatures are attached" "$top/configure.log" ||
    fail "the build did not take the signatures (its log: $top/configure.log)"

# ---- Every package and every file they hold, byte for byte.
differ=()
compare() {  # NAME RELEASED REBUILT
    if [[ ! -f $2 ]]; then
        differ+=("$1 (not in the release)")
    elif [[ ! -f $3 ]]; then
        differ+=("$1 (not in the rebuild)")
    elif ! cmp -s "$2" "$3"; then
        differ+=("$1")
    fi
}
packages_compared=0
checked_signatures=()
compare_packages() {  # SUMS PACKAGES: the checksum file, each package it names, its signature
    local name
    while IFS= read -r name; do
        compare "$name" "$release/$name" "$2/$name"
        packages_compared=$((packages_compared + 1))
    done < <({ echo "$1"; awk '{print $2}' "$release/$1" "$2/$1" 2>/dev/null; } | sort -u)
    [[ -f $release/$1.asc ]] || return 0
    if [[ -z $keyring ]]; then
        step "$1.asc not checked: give the release key's keyring with --keyring"
    elif gpgv --keyring "$keyring" "$release/$1.asc" "$2/$1" >"$top/gpgv-$1.log" 2>&1; then
        checked_signatures+=("$1.asc")
    else
        differ+=("$1.asc (gpgv refuses it for the rebuilt $1)")
    fi
}
compare_packages "$sums_name" "$packages"
if [[ -n $linux_sums ]]; then
    compare_packages "$linux_sums" "$linux_packages"
fi

(cd "$top/rebuild/zip" && unzip -q "$packages/$zip_name") || differ+=("$zip_name (the rebuilt one does not unpack)")
msiextract -C "$top/release/msi" "$release/$msi_name" >"$top/msiextract-release.log" 2>&1 ||
    differ+=("$msi_name (the release's does not unpack)")
msiextract -C "$top/rebuild/msi" "$packages/$msi_name" >"$top/msiextract-rebuild.log" 2>&1 ||
    differ+=("$msi_name (the rebuilt one does not unpack)")
files_compared=0
for kind in zip msi; do
    while IFS= read -r name; do
        compare "$kind: $name" "$top/release/$kind/$name" "$top/rebuild/$kind/$name"
        files_compared=$((files_compared + 1))
    done < <({ cd "$top/release/$kind" && find . -type f; cd "$top/rebuild/$kind" && find . -type f; } |
             sed 's|^\./||' | sort -u)
done

# A signature whose digest is not that of the rebuilt file it was put on
# (osslsigncode marks the digest MISMATCH as it attaches it): what it signed
# is not what the commit builds.
for name in "${signed[@]}"; do
    if grep -q MISMATCH "$signatures/$name.p7.log" 2>/dev/null; then
        differ+=("$name: the release's signature does not match the rebuilt file")
    fi
done

if ((${#differ[@]} > 0)); then
    printf 'check-release-rebuild: differs: %s\n' "${differ[@]}" >&2
    fail "${#differ[@]} differences between the release in $release and its rebuild in $packages${linux_sums:+ and $linux_packages}"
fi
step "$packages_compared packages and checksum files and $files_compared files of the zip and the MSI are byte-identical in the release and its rebuild, with ${#signed[@]} signatures put back${checked_signatures[*]:+; gpgv accepts ${checked_signatures[*]} for the rebuilt checksum files}"
