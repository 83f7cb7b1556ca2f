#!/usr/bin/env bash
# The release is reproducible: two copies of the same sources, each built on
# its own from nothing, side by side, in folders of their own, in time zones
# 25 hours apart (so that their local dates always differ), under other
# umasks and other numbers of parallel jobs, give the same bytes in every
# package of both presets (the .tar.gz, the Debian packages, the .zip, the
# .msi, SHA256SUMS) and so in every file they ship.
#
# The working build folders (build/native, build/windows) take no part: ninja
# keeps what it built while the system changes under it (an upgraded
# compiler or set of headers keeps its files' old times), so their packages
# may say what older tools made of the sources, not what these sources give.
#
# Usage: tools/check-reproducible.sh [build|compare]
#   build    copies the sources (the files git knows, changes included)
#            twice, to build/reproducible/first/… and build/reproducible/
#            second/…, builds in each only what the packages ship, of both
#            presets, and makes the packages
#   compare  compares the two copies' packages; on a difference prints
#            diffoscope's account of it
#   neither  both, one after the other
# QUORVEL_JOBS sets the first copy's parallel jobs, nproc unless given; the
# second copy runs one more, so that the two end together.
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-all}
top=$PWD/build/reproducible
first=$top/first/elsewhere/quorvel
second=$top/second/a/folder/further/away/quorvel-copy
fail() {
    echo "check-reproducible: $*" >&2
    exit 1
}
step() {
    echo "check-reproducible: $*"
}

# Copies the sources to COPY and builds its packages there in time zone
# ZONE, under UMASK, on JOBS parallel jobs; its logs go to
# build/reproducible/NAME.
build_copy() {
    local name=$1 copy=$2 zone=$3 mask=$4 jobs=$5 started=$SECONDS
    local logs=$top/$name
    mkdir -p "$copy"
    git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$copy"
    (
        cd "$copy"
        umask "$mask"
        export TZ=$zone CMAKE_BUILD_PARALLEL_LEVEL=$jobs
        run() {
            local log=$logs/$1.log
            shift
            "$@" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
        }
        run native-configure cmake --preset native
        run native-build cmake --build --preset native --target quorvel quorvel-update quorvel-update-man \
            quorvel_update_library qv_python_wheel qv_dotnet_assembly
        run native-cpack cpack --preset native
        run windows-configure cmake --preset windows
        run windows-build cmake --build --preset windows --target Quorvel quorvel-update quorvel-updater \
            quorvel_msvc_import_library quorvel_update_library qv_python_wheel qv_dotnet_assembly
        run windows-cpack cpack --preset windows
    ) || fail "the $name copy in $copy did not build (its logs are in $logs)"
    step "$name copy in $copy built and packaged in $((SECONDS - started)) s (TZ=$zone, umask $mask, $jobs jobs)"
}

build_copies() {
    rm -rf "$top"
    # The copies have no .git: the commit's time comes along as SOURCE_DATE_EPOCH.
    SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
    export SOURCE_DATE_EPOCH
    local jobs=${QUORVEL_JOBS:-$(nproc)} started=$SECONDS status=0
    build_copy first "$first" Pacific/Kiritimati 0027 "$jobs" &
    local first_build=$!
    build_copy second "$second" Pacific/Pago_Pago 0002 $((jobs + 1)) &
    local second_build=$!
    wait "$first_build" || status=1
    wait "$second_build" || status=1
    ((status == 0)) || exit 1
    step "both copies built side by side in $((SECONDS - started)) s"
}

# What differs between two files, as diffoscope tells it (its text report,
# cut short: the first lines name the members that differ).
explain() {
    if command -v diffoscope >/dev/null; then
        timeout 300 diffoscope --text - --max-text-report-size 20000 "$1" "$2" 2>&1 | head -n 80 >&2 || true
    else
        cmp "$1" "$2" >&2 || true
        echo "check-reproducible: diffoscope (Debian package diffoscope-minimal) would say what differs" >&2
    fi
}

compare() {
    local preset name differ=0 count=0
    for preset in native windows; do
        local ours=$first/build/$preset/packages theirs=$second/build/$preset/packages sums
        sums=$(cd "$ours" 2>/dev/null && ls SHA256SUMS-* 2>/dev/null | grep -v '\.asc$') && [[ -f $theirs/$sums ]] ||
            fail "no $preset packages in both copies: run tools/check-reproducible.sh build first"
        while read -r _ name; do
            count=$((count + 1))
            if ! cmp -s "$ours/$name" "$theirs/$name"; then
                echo "check-reproducible: $name differs between $ours and $theirs:" >&2
                explain "$ours/$name" "$theirs/$name"
                differ=1
            fi
        done < <(cat "$ours/$sums" "$theirs/$sums" | sort -u -k2,2)
        if ! cmp -s "$ours/$sums" "$theirs/$sums"; then
            diff "$ours/$sums" "$theirs/$sums" >&2 || true
            differ=1
        fi
    done
    ((differ == 0)) || fail "the two copies' packages differ"
    step "$count packages and both checksum files are byte-identical in the two copies:"
    sed 's/^/    /' "$first"/build/native/packages/SHA256SUMS-* "$first"/build/windows/packages/SHA256SUMS-*
}

case $what in
    build) build_copies ;;
    compare) compare ;;
    all) build_copies && compare ;;
    *) fail "usage: check-reproducible.sh [build|compare]" ;;
esac
