# Sourced by check-dll.sh and check-exe.sh: a shipped Windows binary is
# stripped, and its debug information lies beside it in the file that its
# .gnu_debuglink names, with that file's CRC-32.
#
#   debug_file_of BINARY   prints the debug file's path; on a failure prints
#                          why on stderr and returns 1
debug_file_of() {
    local binary=$1 objdump=i686-w64-mingw32-objdump sections scratch link name debug want got
    sections=$($objdump -h "$binary" | awk '$1 ~ /^[0-9]+$/ {print $2}')
    if grep -q '^\.debug' <<<"$sections"; then
        echo "$binary is not stripped (it has .debug sections)" >&2; return 1
    fi
    grep -qx '\.gnu_debuglink' <<<"$sections" || { echo "$binary has no .gnu_debuglink" >&2; return 1; }
    scratch=$(mktemp -d)
    i686-w64-mingw32-objcopy --dump-section .gnu_debuglink="$scratch/link" "$binary" "$scratch/copy"
    link=$(od -An -v -tx1 "$scratch/link" | tr -d ' \n')
    name=$(tr '\0' '\n' <"$scratch/link" | head -1)
    rm -rf "$scratch"
    debug=$(dirname "$binary")/$name
    [[ -f $debug ]] || { echo ".gnu_debuglink names $name, which is not beside $binary" >&2; return 1; }
    $objdump -h "$debug" | grep -q '\.debug_info' || { echo "$debug holds no debug information" >&2; return 1; }
    # The link ends with the CRC-32 of the debug file, little-endian.
    want=$(python3 -c "import sys,zlib; print('%08x' % zlib.crc32(open(sys.argv[1],'rb').read()))" "$debug")
    got=$(sed -E 's/.*(..)(..)(..)(..)$/\4\3\2\1/' <<<"$link")
    [[ $want == "$got" ]] || { echo ".gnu_debuglink's CRC $got does not match $debug ($want)" >&2; return 1; }
    echo "$debug"
}
