#!/usr/bin/env bash
# tools/test-all.sh names each stage as it starts, and a failure names its
# stage, its line and its command, for a stage in the foreground and for the
# reproducibility check in the background alike.
# Usage: test-all-test.sh TOOLS   (the folder of the real scripts)
set -euo pipefail
tools=$(realpath "$1")
source "$(dirname "$0")/fake-project.sh"
fail() {
    echo "test-all-test: $*" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fake_project "$work" "$tools" test-all.sh
project=$work/project

"$project/tools/test-all.sh" >"$work/out" 2>&1 || { cat "$work/out" >&2; fail "the suite of stand-ins failed"; }
mapfile -t numbers < <(sed -nE 's|^test-all: stage ([0-9]+/[0-9]+): .*|\1|p' "$work/out")
((${#numbers[@]} > 1)) || { cat "$work/out" >&2; fail "no stages named"; }
for i in "${!numbers[@]}"; do
    [[ ${numbers[i]} == "$((i + 1))/${#numbers[@]}" ]] ||
        fail "stage ${numbers[i]} where $((i + 1))/${#numbers[@]} was due"
done

# failing: the stand-in that fails; stage: the stage that must be named.
cases=(
    "ctest|native: the tests"
    "check-deb.sh|Debian packages"
    "check-signing.sh|signing"
    "check-reproducible.sh|reproducible: the two copies' packages compared"
)
for case in "${cases[@]}"; do
    IFS='|' read -r failing stage <<<"$case"
    status=0
    FAKE_FAILS=$failing "$project/tools/test-all.sh" >"$work/out" 2>&1 || status=$?
    ((status != 0)) || fail "$failing failing: the suite passed"
    grep -q "$failing: error: the stand-in fails here" "$work/out" ||
        { cat "$work/out" >&2; fail "$failing failing: its error was not shown"; }
    said=$(sed -nE 's|^test-all: stage [0-9]+/[0-9]+ \((.*)\) failed at line ([0-9]+): (.*) \(exit status [0-9]+\)$|\1\|\2\|\3|p' "$work/out")
    IFS='|' read -r named line command <<<"$said"
    [[ $named == "$stage" ]] || { cat "$work/out" >&2; fail "$failing failing: the stage named is '$named', not '$stage'"; }
    [[ -n $command && $(sed -n "${line}p" "$project/tools/test-all.sh") == *"$command"* ]] ||
        fail "$failing failing: line $line of test-all.sh is not '$command'"
    [[ $(grep '^test-all: stage [0-9]*/[0-9]*: ' "$work/out" | tail -n 1) == *": $stage" ]] ||
        { cat "$work/out" >&2; fail "$failing failing: stages ran after '$stage'"; }
done
