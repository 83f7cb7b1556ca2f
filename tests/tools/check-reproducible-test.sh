#!/usr/bin/env bash
# tools/check-reproducible.sh judges its own two builds and nothing else: in
# a project whose working build folders hold objects and packages of other
# bytes (built with other flags, or left stale), two copies that agree pass
# with the packages a clean build of the sources gives; and each way in which
# the two copies differ (folder, local date, umask, jobs) shows up as a
# difference when the build lets it into its output.
# Usage: check-reproducible-test.sh TOOLS   (the folder of the real scripts)
set -euo pipefail
tools=$(realpath "$1")
source "$(dirname "$0")/fake-project.sh"
fail() {
    echo "check-reproducible-test: $*" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fake_project "$work" "$tools" check-reproducible.sh
project=$work/project

# What the sources give: the packages of a build in a clean export of them,
# at the commit's time.
mkdir "$work/export"
git -C "$project" archive HEAD | tar -x -C "$work/export"
for preset in native windows; do
    (cd "$work/export" && export SOURCE_DATE_EPOCH=$(git -C "$project" log -1 --format=%ct) &&
        cmake --preset $preset && cmake --build --preset $preset && cpack --preset $preset) >/dev/null
done
sources_give=$(cat "$work/export/build/native/packages/SHA256SUMS-native" "$work/export/build/windows/packages/SHA256SUMS-windows")

# The working tree's own build, of other bytes than the sources give: its
# output and its packages.
for preset in native windows; do
    mkdir -p "$project/build/$preset/packages"
    echo "preset $preset" >"$project/build/$preset/CMakeCache.txt"
    echo "built with -O0 from older headers" >"$project/build/$preset/output"
    cp "$project/build/$preset/output" "$project/build/$preset/packages/quorvel-$preset.tar"
    (cd "$project/build/$preset/packages" && sha256sum "quorvel-$preset.tar" >"SHA256SUMS-$preset")
done
cp -r "$project/build" "$work/working-build"

# leak: what the build lets into its output; expected: what the check says.
cases=(
    "none|byte-identical in the two copies"
    "path|differ"
    "date|differ"
    "umask|differ"
    "jobs|differ"
)
for case in "${cases[@]}"; do
    IFS='|' read -r leak expected <<<"$case"
    status=0
    FAKE_BUILD_LEAKS=$leak QUORVEL_JOBS=2 "$project/tools/check-reproducible.sh" >"$work/out" 2>&1 || status=$?
    grep -q "$expected" "$work/out" || { cat "$work/out" >&2; fail "leaking $leak: the check did not say '$expected'"; }
    if [[ $expected == differ ]]; then
        ((status != 0)) || fail "leaking $leak: the check passed"
        grep -q "quorvel-native.tar differs" "$work/out" || { cat "$work/out" >&2; fail "leaking $leak: no package named"; }
    else
        ((status == 0)) || { cat "$work/out" >&2; fail "two copies that agree failed the check"; }
        [[ $(sed -n 's/^    //p' "$work/out") == "$sources_give" ]] ||
            { cat "$work/out" >&2; fail "the copies' packages are not what the sources give"; }
    fi
done
diff -r "$work/working-build" "$project/build" -x reproducible >&2 ||
    fail "the check changed the working build folders"

# A copy that does not build: the check fails and shows the build's output.
status=0
FAKE_FAILS=cmake-build "$project/tools/check-reproducible.sh" build >"$work/out" 2>&1 || status=$?
((status != 0)) || fail "a copy that does not build passed"
grep -q "cmake-build: error: the stand-in fails here" "$work/out" || { cat "$work/out" >&2; fail "the build's error was not shown"; }
grep -q "did not build" "$work/out" || { cat "$work/out" >&2; fail "no copy named as not built"; }
