#!/usr/bin/env bash
# The release is reproducible: a second copy of the same sources, in another
# folder, built later, in another time zone and under another umask, gives
# the same bytes in every package of both presets (the .tar.gz, the Debian
# packages, the .zip, the .msi, SHA256SUMS) and so in every file they ship.
#
# Usage: tools/check-reproducible.sh [build|compare]
#   build    copies the sources (the files git knows, changes included) to
#            build/reproducible/elsewhere/quorvel, builds there only what the
#            packages ship, of both presets, and makes the packages
#   compare  compares them with build/native/packages and
#            build/windows/packages, which tools/check-install.sh makes;
#            on a difference prints diffoscope's account of it
#   neither  both, one after the other
# QUORVEL_JOBS sets the build's parallel jobs (tools/test-all.sh runs the
# build beside other work, on half of them).
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-all}
top=$PWD/build/reproducible
copy=$top/elsewhere/quorvel
fail() {
    echo "check-reproducible: $*" >&2
    exit 1
}
step() {
    echo "check-reproducible: $*"
}

build_copy() {
    local started=$SECONDS
    rm -rf "$top"
    mkdir -p "$copy"
    git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$copy"
    # The copy has no .git: the commit's time comes along as SOURCE_DATE_EPOCH.
    SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
    export SOURCE_DATE_EPOCH
    export CMAKE_BUILD_PARALLEL_LEVEL=${QUORVEL_JOBS:-$(nproc)}
    (
        cd "$copy"
        umask 0027
        export TZ=Pacific/Kiritimati
        cmake --preset native >"$top/native-configure.log" 2>&1 ||
            { cat "$top/native-configure.log" >&2; exit 1; }
        cmake --build --preset native --target quorvel quorvel-update quorvel-update-man >"$top/native-build.log" 2>&1 ||
            { cat "$top/native-build.log" >&2; exit 1; }
        cpack --preset native >"$top/native-cpack.log" 2>&1 || { cat "$top/native-cpack.log" >&2; exit 1; }
        cmake --preset windows >"$top/windows-configure.log" 2>&1 ||
            { cat "$top/windows-configure.log" >&2; exit 1; }
        cmake --build --preset windows --target Quorvel quorvel-update quorvel-updater quorvel_msvc_import_library \
            >"$top/windows-build.log" 2>&1 || { cat "$top/windows-build.log" >&2; exit 1; }
        cpack --preset windows >"$top/windows-cpack.log" 2>&1 || { cat "$top/windows-cpack.log" >&2; exit 1; }
    ) || fail "the second copy did not build"
    step "second copy in $copy built and packaged in $((SECONDS - started)) s (TZ=Pacific/Kiritimati, umask 0027)"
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
        local ours=build/$preset/packages theirs=$copy/build/$preset/packages sums
        sums=$(cd "$ours" && ls SHA256SUMS-* 2>/dev/null | grep -v '\.asc$') || fail "no $ours/SHA256SUMS-*: run tools/check-install.sh $preset first"
        [[ -f $theirs/$sums ]] || fail "no $theirs/$sums: run tools/check-reproducible.sh build first"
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
    ((differ == 0)) || fail "the second copy's packages differ"
    step "$count packages and both SHA256SUMS are byte-identical in the second copy:"
    sed 's/^/    /' build/native/packages/SHA256SUMS-* build/windows/packages/SHA256SUMS-*
}

case $what in
    build) build_copy ;;
    compare) compare ;;
    all) build_copy && compare ;;
    *) fail "usage: check-reproducible.sh [build|compare]" ;;
esac
