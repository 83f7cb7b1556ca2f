#!/usr/bin/env bash
# QuorvelUpdate.dll's boundary: a 32-bit DLL whose export table holds exactly
# the functions of the update library's version script, undecorated; imports
# of system DLLs only (KERNEL32, msvcrt, ADVAPI32 for the stack protector's
# seed): Quorvel.dll is loaded at run time from its own folder, never
# imported, and the C++ runtime is inside; DYNAMIC_BASE and NX_COMPAT.
#   check-update-dll.sh QuorvelUpdate.dll Exports.map
set -euo pipefail
dll=$1 map=$2
fail() { echo "check-update-dll: $*" >&2; exit 1; }
dump=$(i686-w64-mingw32-objdump -p "$dll")
grep -q '^Magic.*010b' <<<"$dump" || fail "$dll is not PE32"
exported=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -nE 's/^\s+\[ *[0-9]+\] (\S+)$/\1/p' |
           LC_ALL=C sort)
listed=$(sed -nE 's/^ +(Qv[A-Za-z0-9]*);$/\1/p' "$map" | LC_ALL=C sort)
[[ -n $listed && $exported == "$listed" ]] || fail "exports '$exported', the version script lists '$listed'"
imports=$(sed -nE 's/^\s+DLL Name: (\S+)$/\1/p' <<<"$dump" | tr 'a-z' 'A-Z' | LC_ALL=C sort | tr '\n' ' ')
[[ $imports == "ADVAPI32.DLL KERNEL32.DLL MSVCRT.DLL " || $imports == "KERNEL32.DLL MSVCRT.DLL " ]] ||
    fail "imports $imports"
grep -q 'DYNAMIC_BASE' <<<"$dump" && grep -q 'NX_COMPAT' <<<"$dump" || fail "no DYNAMIC_BASE or NX_COMPAT"
echo "check-update-dll: $(wc -l <<<"$exported") exports as the version script lists them; imports $imports"
