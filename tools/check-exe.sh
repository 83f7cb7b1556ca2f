#!/usr/bin/env bash
# Checks the shipped Windows programs as check-dll.sh checks the DLL:
# - PE32 (pei-i386) GUI or console programs;
# - imports from Windows system DLLs only: Quorvel.dll is never in the import
#   table, the programs load it by name from their own folder at run time;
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
system='KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|ole32|OLEAUT32|COMCTL32|COMDLG32|SETUPAPI|VERSION|msvcrt'
for exe in "$@"; do
    dump=$(i686-w64-mingw32-objdump -p "$exe")
    grep -q "file format pei-i386" <<<"$dump" || fail "$exe is not PE32 (pei-i386)"
    imports=$(sed -nE 's/^\s*DLL Name: (.+)$/\1/p' <<<"$dump")
    while read -r name; do
        grep -qiE "^($system)\.dll$" <<<"$name" || fail "$exe imports from $name, which is not a system DLL"
    done <<<"$imports"
    # Named in the program's text: LoadLibraryW of its folder and this name.
    strings -el "$exe" | grep -qx 'Quorvel.dll' || fail "$exe does not name Quorvel.dll for loading it"
    debug=$(debug_file_of "$exe") || fail "the debug information of $exe is not split off"
    hardening=$(pe_hardening "$exe") || fail "the loader's protections are not all on in $exe"
    echo "check-exe: $exe: $hardening"
    echo "check-exe: $exe: imports $(tr '\n' ' ' <<<"$imports")only; $(stat -c %s "$exe") bytes, stripped, debug information in $(basename "$debug")"
done
