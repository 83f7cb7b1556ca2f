#!/usr/bin/env bash
# No test outside the usb label may reach the machine's USB devices: runs
# those tests under strace and fails when any of their processes opened the
# USB device nodes or the USB part of sysfs. Usage: tools/check-no-usb.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT

strace -f -qq -e trace=open,openat,stat,newfstatat,access -o "$trace" \
    ctest --test-dir "$build" -LE usb --output-on-failure >/dev/null
if grep -E '"/(dev/bus/usb|sys/bus/usb)' "$trace" >&2; then
    echo "check-no-usb: a process of the simulation tests reached USB (above)" >&2
    exit 1
fi
echo "check-no-usb: $(grep -c . "$trace") traced calls of the simulation tests, none on USB"
