#!/usr/bin/env bash
# Checks the shipped Windows programs as check-dll.sh checks the DLL:
# - PE32 (pei-i386) GUI or console programs;
# - imports from known DLLs only. Windows takes a DLL of any other name that
#   a program imports from the program's own folder first ("Dynamic-link
#   library search order": the known DLLs are those of HKLM\SYSTEM\
#   CurrentControlSet\Control\Session Manager\KnownDLLs; these are in it on
#   Windows 7 to 11), so a copy planted beside it would run in it.
#   COMCTL32 is the one exception, and only for a program whose manifest
#   names the Common-Controls assembly: that side-by-side redirection comes
#   before the program's folder in the same order. Anything else (VERSION)
#   the programs load from the system folder at run time. Quorvel.dll is never
#   in the import table: the programs load it by its full path, from their
#   own folder;
# - a manifest (resource type 24) whose requestedExecutionLevel is asInvoker:
#   without one, a 32-bit program named like an updater is taken for an
#   installer and elevated ("How User Account Control works", Installer
#   detection technology); comments do not count. And version information
#   (VERSIONINFO) with the file version;
# - stripped, with their debug information in the file that .gnu_debuglink
#   names, beside them in the build tree;
# - DYNAMIC_BASE and NX_COMPAT, with the base relocations that moving them needs.
# Usage: check-exe.sh PROGRAM.exe...
set -euo pipefail
(($#)) || { echo "usage: check-exe.sh PROGRAM.exe..." >&2; exit 2; }
fail() { echo "check-exe: $*" >&2; exit 1; }
# shellcheck source=tools/debuglink.sh
source "$(dirname "$0")/debuglink.sh"
# shellcheck source=tools/pe-hardening.sh
source "$(dirname "$0")/pe-hardening.sh"
known='KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|ole32|OLEAUT32|COMDLG32|SETUPAPI|msvcrt'

# The manifest's text from windres' listing of the resources, without its
# comments.
manifest_of() {
    sed -n '/^1 24 \/\* RT_MANIFEST \*\//,/^END/p' <<<"$1" | sed -nE 's/^  "(.*)"$/\1/p' |
        sed -E 's/""/"/g; s/\\n$//' | perl -0pe 's/<!--.*?-->//gs'
}

for exe in "$@"; do
    dump=$(i686-w64-mingw32-objdump -p "$exe")
    grep -q "file format pei-i386" <<<"$dump" || fail "$exe is not PE32 (pei-i386)"
    resources=$(i686-w64-mingw32-windres -i "$exe" -O rc 2>/dev/null) || resources=
    manifest=$(manifest_of "$resources")
    [[ -n $manifest ]] || fail "$exe has no manifest"
    level=$(sed -nE 's/.*<requestedExecutionLevel[^>]* level="([A-Za-z]+)".*/\1/p' <<<"$manifest")
    [[ $level == asInvoker ]] || fail "$exe's manifest asks for the execution level '${level:-none}', not asInvoker"
    version=$(sed -nE 's/^ FILEVERSION ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)$/\1.\2.\3.\4/p' <<<"$resources")
    [[ -n $version ]] || fail "$exe has no version information"
    imports=$(sed -nE 's/^\s*DLL Name: (.+)$/\1/p' <<<"$dump")
    while read -r name; do
        if grep -qiE "^COMCTL32\.dll$" <<<"$name"; then
            grep -q 'name="Microsoft.Windows.Common-Controls"' <<<"$manifest" ||
                fail "$exe imports COMCTL32.dll without the Common-Controls assembly in its manifest"
        elif ! grep -qiE "^($known)\.dll$" <<<"$name"; then
            fail "$exe imports from $name, which is not a known DLL: the loader would take it from the program's folder first"
        fi
    done <<<"$imports"
    # Named in the program's text: LoadLibraryW of its folder and this name.
    strings -el "$exe" | grep -qx 'Quorvel.dll' || fail "$exe does not name Quorvel.dll for loading it"
    debug=$(debug_file_of "$exe") || fail "the debug information of $exe is not split off"
    hardening=$(pe_hardening "$exe") || fail "the loader's protections are not all on in $exe"
    echo "check-exe: $exe: $hardening"
    echo "check-exe: $exe: manifest asInvoker, $(grep -c '<supportedOS ' <<<"$manifest") supportedOS, longPathAware $(grep -q '<longPathAware[^>]*>true<' <<<"$manifest" && echo true || echo false); file version $version"
    echo "check-exe: $exe: imports $(tr '\n' ' ' <<<"$imports")only; $(stat -c %s "$exe") bytes, stripped, debug information in $(basename "$debug")"
done
