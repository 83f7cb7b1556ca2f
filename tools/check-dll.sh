#!/usr/bin/env bash
# Checks the DLL's boundary and what it carries:
# - a PE32 file whose export table holds exactly the twelve names at ordinals
#   1..12 in alphabetical order;
# - imports from KERNEL32, SETUPAPI and msvcrt only: newdev.dll, which is no
#   known DLL and would be taken from the host's folder first, is loaded from
#   the system folder at the first installation, never imported; and no hook
#   into the host's exception handling (AddVectoredExceptionHandler);
# - at most the embedded image plus 64 KiB, stripped, with its debug
#   information in the file that .gnu_debuglink names;
# - DYNAMIC_BASE and NX_COMPAT, with the base relocations that moving it needs;
# - a stack protector of its own: its own guard and end of a failed check
#   (libssp's would import ADVAPI32), and the checks compiled in, in the
#   functions that take apart what the device sends among others;
# - at load, nothing of the library's own runs but the load frame's seed of
#   the stack guard and lookup of IsWow64Process, and at unload nothing but
#   the closing of the pipes and events: no initialiser of the library's in
#   the start-up tables, and the load frame reaches nothing else, not even a
#   check of the stack guard (read from the code itself, with the symbols of
#   the debug file).
# Usage: check-dll.sh Quorvel.dll [IMAGE]   (IMAGE: the embedded S-record file;
# by default the sample image of the DLL's build folder)
set -euo pipefail
dll=${1:?usage: check-dll.sh Quorvel.dll [IMAGE]}
image=${2:-$(dirname "$dll")/generated/sample-firmware.s19}
objdump=i686-w64-mingw32-objdump
nm=i686-w64-mingw32-nm
dump=$($objdump -p "$dll")
fail() { echo "check-dll: $*" >&2; exit 1; }
# shellcheck source=tools/debuglink.sh
source "$(dirname "$0")/debuglink.sh"
# shellcheck source=tools/pe-hardening.sh
source "$(dirname "$0")/pe-hardening.sh"

grep -q "file format pei-i386" <<<"$dump" || fail "$dll is not PE32 (pei-i386)"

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
[[ $actual == "$expected" ]] || fail "unexpected export table:"$'\n'"$actual"
grep -qE "^Ordinal Base[[:space:]]+1$" <<<"$dump" || fail "ordinal base is not 1"

# Imports: the DLL names, then every imported function.
while read -r name; do
    grep -qiE '^(KERNEL32|SETUPAPI|msvcrt)\.dll$' <<<"$name" ||
        fail "imports from a DLL other than KERNEL32, SETUPAPI and msvcrt: $name"
done < <(sed -nE 's/^\s*DLL Name: (.+)$/\1/p' <<<"$dump")
imports=$(sed -n '/The Import Tables/,/The Export Tables/p' <<<"$dump" |
          sed -nE 's/^\s+[0-9a-f]+\s+[0-9]+\s+(\S+)$/\1/p')
for hook in AddVectoredExceptionHandler AddVectoredContinueHandler SetUnhandledExceptionFilter; do
    ! grep -qx "$hook" <<<"$imports" || fail "imports $hook"
done

# Size, stripping and the separate debug information.
[[ -f $image ]] || fail "no image file $image"
size=$(stat -c %s "$dll")
limit=$(( $(stat -c %s "$image") + 65536 ))
(( size <= limit )) || fail "$dll is $size bytes, above the image plus 64 KiB ($limit)"
debug=$(debug_file_of "$dll") || fail "the debug information is not split off as it should be"
link_name=$(basename "$debug")
hardening=$(pe_hardening "$dll") || fail "the loader's protections are not all on"

# What runs at load. The symbols come from the debug file; the code and the
# start-up tables from the DLL.
symbols=$($nm "$debug" | awk 'NF == 3 && $3 !~ /^\./ {print $1, $3}' | sort)
address_of() { awk -v n="$1" '$2 == n {print $1; exit}' <<<"$symbols"; }
name_at() { awk -v a="$1" '$1 == a {print $2; exit}' <<<"$symbols"; }
# The 32-bit words of [from, to) in the DLL, as 8-digit hex addresses.
words() {
    $objdump -s --start-address=0x$1 --stop-address=0x$2 "$dll" |
        awk '/^ [0-9a-f]+ / {for (i = 2; i <= 5 && length($i) == 8 && $i ~ /^[0-9a-f]+$/; i++) print $i}' |
        sed -E 's/(..)(..)(..)(..)/\4\3\2\1/'
}
# Every entry of a table of start-up function pointers between two symbols
# (both exclusive: the markers themselves), named, null entries skipped.
table() {
    local from to
    from=$(address_of "$1"); to=$(address_of "$2")
    [[ -n $from && -n $to ]] || fail "no symbols $1/$2 in $debug"
    (( 16#$to > 16#$from + 4 )) || return 0
    words "$(printf %08x $((0x$from + 4)))" "$to" | while read -r entry; do
        [[ $entry == 00000000 || $entry == ffffffff ]] && continue
        echo "$(name_at "$entry")"
    done
}
check_table() {  # marker-from marker-to allowed-names...
    local entry from=$1 to=$2; shift 2
    while read -r entry; do
        [[ -z $entry ]] && continue
        [[ " $* " == *" $entry "* ]] || fail "a start-up entry between $from and $to runs $entry"
    done < <(table "$from" "$to")
}
check_table ___CTOR_LIST__ ___DTOR_LIST__ _register_frame_ctor  # the compiler's unwind-table registration
check_table ___xc_a ___xc_z                                        # C++ initialisers: none
check_table ___xi_a ___xi_z _pre_c_init                            # the CRT's own
check_table ___xl_a ___xl_z ___dyn_tls_init@12 ___dyn_tls_dtor@12  # the CRT's TLS callbacks

# The targets outside [from, to) of every call and jump in that range, as
# 8-digit hex addresses ("indirect" for a branch through a register).
branches() {
    local from=$((16#$1)) to=$((16#$2)) op target value
    while read -r op target; do
        case $target in
            \*0x*) printf '%08x\n' $((16#${target#\*0x})) ;;
            0x*) value=$((16#${target#0x}))
                 ((value < from || value >= to)) && printf '%08x\n' $value ;;
            *) echo indirect ;;
        esac
    done < <($objdump -d --start-address=0x$1 --stop-address=0x$2 "$dll" |
             sed -nE 's/^ *[0-9a-f]+:\t[0-9a-f ]+\t(call|jmp|j[a-z]+)l? +([^ ]+).*$/\1 \2/p')
}

# The load frame: every function that DllMain reaches, through calls and
# jumps, must be one of these (imports by their __imp_ slot).
allowed="_DllMain@12 __Z15OnProcessAttachv __Z20LookUpIsWow64Processv __imp__GetModuleHandleW@4 __imp__GetProcAddress@8"
allowed+=" __Z15OnProcessDetachv __imp__CloseHandle@4"
allowed+=" __Z14SeedStackGuardv __imp__QueryPerformanceCounter@4 __imp__GetTickCount@0"
allowed+=" __imp__GetCurrentProcessId@0 __imp__GetCurrentThreadId@0"
declare -A seen=()
todo=(_DllMain@12)
while ((${#todo[@]})); do
    fn=${todo[0]}; todo=("${todo[@]:1}")
    [[ -n ${seen[$fn]:-} ]] && continue
    seen[$fn]=1
    [[ " $allowed " == *" $fn "* ]] || fail "at load the library's code reaches $fn"
    [[ $fn == __imp_* ]] && continue
    start=$(address_of "$fn")
    end=$(awk -v a="$start" '$1 > a {print $1; exit}' <<<"$symbols")
    while read -r target; do
        name=$(name_at "$target")
        [[ -n $name ]] || fail "$fn branches to $target, which has no symbol"
        todo+=("$name")
    done < <(branches "$start" "$end")
done

# The stack protector: every call of the end of a failed check, by the
# function that makes it.
guard=$(address_of ___stack_chk_guard)
check_failed=$(address_of ___stack_chk_fail)
[[ -n $guard && -n $check_failed ]] || fail "no stack protector guard and check of the library's own"
protected=$($objdump -d "$dll" |
    sed -nE "s/^ *([0-9a-f]+):\t[0-9a-f ]+\tcall +0x$(printf %x $((16#$check_failed)))\$/\1/p" |
    while read -r at; do
        awk -v a="$(printf %08x $((16#$at)))" '$1 <= a {name = $2} END {print name}' <<<"$symbols"
    done)
checks=$(grep -c . <<<"$protected" || true)
(( checks > 0 )) || fail "no function checks the stack guard: built without -fstack-protector-strong?"
for parser in __Z12CollectReplyPvm __Z18ConvertVersionTextPKhj; do
    grep -qx "$parser" <<<"$protected" || fail "$parser does not check the stack guard"
done
functions=$(sort -u <<<"$protected" | grep -c .)

echo "check-dll: $dll: twelve exports at ordinals 1..12; imports from KERNEL32, SETUPAPI and msvcrt only; $size bytes (limit $limit), stripped, debug information in $link_name; at load only the stack guard's seed and the IsWow64Process lookup of the library's own run, at unload only the closing of its pipes and events"
echo "check-dll: $dll: $hardening"
echo "check-dll: $dll: a stack protector of its own, seeded at load: $checks calls of __stack_chk_fail in $functions functions, CollectReply and ConvertVersionText among them"
