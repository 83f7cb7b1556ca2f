#!/usr/bin/env bash
# tools/main-job.sh keeps the build quiet when it succeeds, so that its
# output is the update's, and shows the build's output when it fails.
# Usage: main-job-test.sh TOOLS   (the folder of the real scripts)
set -euo pipefail
tools=$(realpath "$1")
source "$(dirname "$0")/fake-project.sh"
fail() {
    echo "main-job-test: $*" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fake_project "$work" "$tools" main-job.sh
project=$work/project

"$project/tools/main-job.sh" --quiet >"$work/out" 2>&1 || { cat "$work/out" >&2; fail "the main job failed"; }
[[ $(cat "$work/out") == "the tool: flash --sim --quiet" ]] ||
    { cat "$work/out" >&2; fail "the main job's output is not the tool's alone"; }

# failing: the stand-in that fails; shown: a line of the output it must show.
cases=(
    "cmake-configure|cmake-configure: error: the stand-in fails here"
    "cmake-build|cmake-build: error: the stand-in fails here"
    "cmake-build|[1/2] Building CXX object src/Widget.cpp.o"
)
for case in "${cases[@]}"; do
    IFS='|' read -r failing shown <<<"$case"
    rm -rf "$project/build"
    status=0
    FAKE_FAILS=$failing "$project/tools/main-job.sh" >"$work/out" 2>"$work/err" || status=$?
    ((status != 0)) || fail "$failing failing: the main job passed"
    grep -qF -- "$shown" "$work/err" || { cat "$work/out" "$work/err" >&2; fail "$failing failing: '$shown' not shown"; }
    ! grep -q "the tool:" "$work/out" || fail "$failing failing: the tool ran"
done
