#!/usr/bin/env bash
# Runs the native test suite under valgrind memcheck, each test in a process of
# its own (ctest -T memcheck). A test fails on any memory error or leak that
# tests/valgrind.supp does not name; the soak is left out (a fork per update
# under valgrind would take hours, and it runs under the sanitizers instead).
#
# Usage: tools/valgrind-suite.sh [build-dir] [ctest arguments...]
#   build-dir defaults to build/native; a folder without a build is configured
#   with the native preset and built first.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build/native}
shift || true
if [[ ! -f $dir/CMakeCache.txt ]]; then
    cmake --preset native -B "$dir"
fi
cmake --build "$dir" -j 2

options=(
    --error-exitcode=97
    --leak-check=full
    --show-leak-kinds=definite,indirect,possible
    --errors-for-leak-kinds=definite,indirect,possible
    --track-origins=yes
    --num-callers=30
    --gen-suppressions=all
    # The allocation tests replace the global operator new and delete with
    # counting ones over malloc and free; valgrind must leave them in place.
    --soname-synonyms=somalloc=nouserintercepts
)
exec ctest --test-dir "$dir" -T memcheck -LE soak -j 2 --output-on-failure \
    --overwrite MemoryCheckCommand="$(command -v valgrind)" \
    --overwrite MemoryCheckCommandOptions="${options[*]}" \
    --overwrite MemoryCheckSuppressionFile="$PWD/tests/valgrind.supp" \
    "$@"
