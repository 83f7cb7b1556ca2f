#!/usr/bin/env bash
# Writes the notices of the two libraries that GCC's libstdc++ carries
# inside itself and that the Windows programs and QuorvelUpdate.dll link with
# it: fast_float (std::from_chars of floating point) and Ryu (std::to_chars).
# Debian's copyright file of the compiler names neither. Each notice is the
# comment at the head of that library's files, as it stands in the Debian
# source of the GCC that the installed MinGW-w64 libstdc++ was built from
# (its package's Built-Using), fetched through a sources list of its own, as
# tools/fwupd-source.sh does.
#
# Usage: tools/libstdcxx-notices.sh [--check] [DIR]   (default build/gcc-source)
# Writes contrib/notices/libstdcxx-*.notice; with --check, compares them
# instead and fails when they differ (a new compiler's source, say).
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [[ ${1:-} == --check ]]; then
    check=1
    shift
fi
dir=${1:-build/gcc-source}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

library=$(i686-w64-mingw32-g++-posix -print-file-name=libstdc++.a)
owner=$(dpkg-query -S "$library" | cut -d: -f1)
built_using=$(dpkg-query -W -f='${Built-Using}' "$owner")
# "gcc-12 (= 12.2.0-14+deb12u1)"
[[ $built_using =~ ^(gcc-[0-9]+)\ \(=\ ([^\)]+)\)$ ]] ||
    { echo "libstdcxx-notices: $owner was built using '$built_using', not one GCC source" >&2; exit 1; }
source=${BASH_REMATCH[1]}
version=${BASH_REMATCH[2]}

source tools/debian-source-apt.sh
apt_options "$dir"
upstream=${version#*:}
upstream=${upstream%-*}
# Only the two files are kept; the source (87 MB) goes once they are out.
files=$dir/$source-$version
if [[ ! -d $files ]]; then
    apt-get "${options[@]}" update -qq
    (cd "$dir" && apt-get "${options[@]}" source --download-only -qq "$source=$version" >/dev/null)
    rm -rf "$files.partial"
    mkdir -p "$files.partial"
    # Debian's orig tarball holds GCC's own tarball (and others beside it).
    tar -xzOf "$dir/${source}_$upstream.orig.tar.gz" --wildcards "$source-*/gcc-[0-9]*.tar.xz" |
        tar -xJ -C "$files.partial" --strip-components=1 --wildcards \
            '*/libstdc++-v3/src/c++17/fast_float/fast_float.h' '*/libstdc++-v3/src/c++17/ryu/d2s.c'
    rm -f "$dir/${source}_"*
    mv "$files.partial" "$files"
fi

# NAME FILE WHAT: the notice of the library NAME, the leading comment of FILE.
notice() {
    local name=$1 file=libstdc++-v3/src/c++17/$2 what=$3
    printf '%s, as GCC'"'"'s libstdc++ carries it in %s (%s), is linked into QuorvelUpdate.dll, quorvel-update.exe and quorvel-updater.exe. Its notice, at the head of %s in the Debian source of %s %s:\n' \
        "$name" "${file%/*}/" "$what" "${file##*/}" "$source" "$version" | fold -s -w 78 | sed 's/ *$//'
    echo
    sed -n '/^\/\//!q; p' "$files/$file"
}
status=0
for entry in "fast_float|fast_float/fast_float.h|std::from_chars of floating point" \
             "Ryu|ryu/d2s.c|std::to_chars of floating point"; do
    IFS='|' read -r name file what <<<"$entry"
    out=contrib/notices/libstdcxx-${file%%/*}.notice
    if ((check)); then
        diff -u "$out" <(notice "$name" "$file" "$what") || { echo "libstdcxx-notices: $out differs" >&2; status=1; }
    else
        mkdir -p contrib/notices
        notice "$name" "$file" "$what" >"$out"
        echo "libstdcxx-notices: $out, from $source $version"
    fi
done
exit $status
