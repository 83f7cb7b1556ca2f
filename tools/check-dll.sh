#!/usr/bin/env bash
# Checks the DLL's boundary: a PE32 file whose export table holds exactly the
# twelve names at ordinals 1..12 in alphabetical order, and whose imports are
# Windows system DLLs only.
set -euo pipefail
dll=${1:?usage: check-dll.sh Quorvel.dll}
objdump=i686-w64-mingw32-objdump
dump=$($objdump -p "$dll")

grep -q "file format pei-i386" <<<"$dump" || { echo "check-dll: $dll is not PE32 (pei-i386)" >&2; exit 1; }

expected="1 ConnectToTheDevice
2 ExportFile
3 GetFirmwareVersion
4 GetLastErrorMessage
5 GetTheDevice
6 InitWriteFirmware
7 IsWriteable
8 QueryNumberOfDevices
9 ReadFirmware
10 SendInitFWCommand
11 UpdateFirmware
12 WriteFirmware"
# The name table lists "[index] name"; ordinal = index + base (1).
actual=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
         sed -nE 's/^\s*\[ *([0-9]+)\] (.+)$/\1 \2/p' | awk '{print $1 + 1, $2}')
if [[ $actual != "$expected" ]]; then
    echo "check-dll: unexpected export table:" >&2
    echo "$actual" >&2
    exit 1
fi
grep -qE "^Ordinal Base[[:space:]]+1$" <<<"$dump" || { echo "check-dll: ordinal base is not 1" >&2; exit 1; }

system='^(KERNEL32|SETUPAPI|newdev|msvcrt|ADVAPI32|USER32|ntdll)\.dll$'
while read -r name; do
    if ! grep -qiE "$system" <<<"$name"; then
        echo "check-dll: imports a non-system DLL: $name" >&2
        exit 1
    fi
done < <(sed -nE 's/^\s*DLL Name: (.+)$/\1/p' <<<"$dump")
echo "check-dll: $dll exports the twelve functions at ordinals 1..12 and imports only system DLLs"
