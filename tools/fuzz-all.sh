#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), runs its tests (each target once over its seed
# corpus), then fuzzes each target for a bounded time.
# Fails when any of it fails: a crash, a sanitizer report, a broken check.
#
# Usage: tools/fuzz-all.sh [seconds per target, default 30]
# New inputs go to fuzz/corpus-work/<target>/ (not kept in the repository);
# a crashing input is written to build/fuzz/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
targets=(version_text reply srecord)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

status=0
ctest --test-dir build/fuzz -L fuzz --output-on-failure || status=1

export ASAN_OPTIONS=detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0

for target in "${targets[@]}"; do
    work=fuzz/corpus-work/$target
    artifacts=build/fuzz/artifacts/$target
    log=build/fuzz/fuzz-$target.log
    mkdir -p "$work" "$artifacts"
    options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts/")
    [[ -f fuzz/dict/$target.dict ]] && options+=(-dict="fuzz/dict/$target.dict")
    [[ $target == version_text ]] && options+=(-max_len=160)
    # Every failure keeps its message block by design, so a check for leaks
    # after each input would only find those; the harness counts the blocks
    # itself, and LeakSanitizer still checks the whole run at exit. The blocks
    # add up to about 1 GB in 30 s on a fast machine.
    [[ $target == reply ]] && options+=(-detect_leaks=0 -rss_limit_mb=4096)
    if build/fuzz/fuzz/fuzz_$target "${options[@]}" "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
        result=passed
    else
        result=FAILED
        status=1
        tail -n 60 "$log" >&2
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz-all: $target: $result, ${runs:-?} executions in ${seconds} s (log: $log)"
done
exit $status
