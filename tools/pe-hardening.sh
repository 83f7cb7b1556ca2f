# shellcheck shell=bash
# Sourced by check-dll.sh and check-exe.sh: a shipped Windows binary may be
# placed anywhere by the loader and maps no data executable. DYNAMIC_BASE
# alone is not enough: without base relocations the loader cannot move the
# image and maps it at its preferred address after all.
#
#   pe_hardening BINARY   prints "DYNAMIC_BASE, NX_COMPAT, N bytes of base
#                         relocations"; on a failure prints why on stderr and
#                         returns 1
pe_hardening() {
    local binary=$1 dump flags flag relocations
    dump=$(i686-w64-mingw32-objdump -p "$binary")
    flags=$(sed -n '/^DllCharacteristics/,/^SizeOfStackReserve/p' <<<"$dump")
    for flag in DYNAMIC_BASE NX_COMPAT; do
        grep -qw "$flag" <<<"$flags" || { echo "$binary lacks $flag in DllCharacteristics" >&2; return 1; }
    done
    relocations=$(sed -nE 's/^Entry 5 [0-9a-f]+ ([0-9a-f]+) Base Relocation Directory.*/\1/p' <<<"$dump")
    [[ -n $relocations ]] && ((16#$relocations > 0)) ||
        { echo "$binary has no base relocations: DYNAMIC_BASE cannot move it" >&2; return 1; }
    echo "DYNAMIC_BASE, NX_COMPAT, $((16#$relocations)) bytes of base relocations"
}
