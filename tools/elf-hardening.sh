# shellcheck shell=bash
# Sourced by check-deb.sh: a shipped Linux binary carries the hardening of
# cmake/Hardening.cmake.
#
#   elf_hardening BINARY DEBUG   hardening-check's verdict on BINARY, and its
#                                entry points (the exports of a library, main
#                                of a program, found by the symbols of DEBUG)
#                                begin with endbr64; prints a summary line, or
#                                why not on stderr and returns 1
#
# hardening-check's control-flow test is skipped for a reason that lies
# outside the project: it reads the IBT/SHSTK property that the linker sets
# only when every object linked in has it, and this release's C library start
# files (crti.o, crtn.o, Scrt1.o) have none. -fcf-protection is then shown
# by the code itself, and by the property on every object of the project's.
#
#   elf_objects_marked BUILD TARGET...
#                                every object file that ninja links into the
#                                TARGETs of BUILD carries the IBT and SHSTK
#                                property; prints how many, or the unmarked
#                                ones on stderr and returns 1
elf_hardening() {
    local binary=$1 debug=$2 report entries what entry address code missing=()
    report=$(hardening-check --nocfprotection "$binary" 2>&1) ||
        { echo "hardening-check fails $binary:"$'\n'"$report" >&2; return 1; }
    entries=$(nm -D --defined-only --without-symbol-versions "$binary" | awk '$2 == "T" {print $1, $3}')
    what="the $(wc -l <<<"$entries") exported functions begin"
    if [[ -z $entries ]]; then
        entries=$(nm "$debug" | awk '$2 == "T" && $3 == "main" {print $1, $3}')
        what="main begins"
    fi
    [[ -n $entries ]] || { echo "no entry points of $binary found" >&2; return 1; }
    while read -r address entry; do
        code=$(objdump -d --start-address=0x$address --stop-address=$((16#$address + 4)) "$binary")
        grep -q endbr64 <<<"$code" || missing+=("$entry")
    done <<<"$entries"
    ((${#missing[@]} == 0)) || { echo "$binary: no endbr64 at ${missing[*]}" >&2; return 1; }
    echo "stack protector, fortified calls, RELRO, immediate binding; $what with endbr64"
}

elf_objects_marked() {
    local build=$1 objects object count=0 unmarked=()
    shift
    objects=$(ninja -C "$build" -t inputs "$@" | grep '\.o$') || { echo "ninja names no object of $*" >&2; return 1; }
    while read -r object; do
        readelf -n "$build/$object" | grep -q 'x86 feature: IBT, SHSTK' || unmarked+=("$object")
        count=$((count + 1))
    done <<<"$objects"
    ((${#unmarked[@]} == 0)) || { echo "objects without the IBT and SHSTK property: ${unmarked[*]}" >&2; return 1; }
    echo "the $count objects of $* carry the IBT and SHSTK property"
}
