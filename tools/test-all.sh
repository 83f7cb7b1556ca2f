#!/usr/bin/env bash
# Builds both presets and runs every test. What CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh all

# Builds and tests on every core, or on QUORVEL_JOBS of them.
jobs=${QUORVEL_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs
# A build folder made by another generator cannot be reconfigured for Ninja,
# nor can the sub-build inside it: such folders are made afresh.
for preset in native native-asan fuzz windows; do
    cache=build/$preset/CMakeCache.txt
    if [[ -f $cache ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
        rm -rf "build/$preset"
    fi
done

cmake --preset native
cmake --build --preset native
# Every run of the tool on Linux under the no-USB check; only the usb label's
# cases (a fake bus of their own) go without it.
ctest --preset native -L usb
tools/check-no-usb.sh ctest --preset native -LE usb
tools/check-no-usb.sh tools/check-install.sh native
tools/check-no-usb.sh tools/check-deb.sh
tools/check-no-usb.sh tools/main-job.sh --quiet

# The fwupd plugin, built against Debian's source of the fwupd installed, and
# Debian's fwupdtool with it against the mouse on the fake bus. Like the usb
# label, without the no-USB check: libusb in fwupdtool looks the fake devices
# up in udev's database by their names.
tools/fwupd-source.sh
cmake --preset fwupd
cmake --build --preset fwupd
ctest --preset fwupd
# Its Debian package, made with the others of that tree (all of it built).
cmake --build build/fwupd
cpack --preset fwupd
tools/check-fwupd-deb.sh

cmake --preset native-asan
cmake --build --preset native-asan
ctest --preset native-asan

# The reproducibility check's second copy builds in the background, niced,
# from here on: fuzzing keeps one core busy and the Wine suite waits on its
# scenarios, and the copy takes what they leave. In a process group of its
# own, so that a failure here ends it.
setsid -w nice -n 10 tools/check-reproducible.sh build >build/reproducible.log 2>&1 &
reproducible=$!
trap 'kill -- -$reproducible 2>/dev/null || true' EXIT
tools/fuzz-all.sh

cmake --preset windows
cmake --build --preset windows
tools/check-dll.sh build/windows/Quorvel.dll
tools/check-exe.sh build/windows/quorvel-updater.exe build/windows/quorvel-update.exe
# The Wine suite too: its prefixes keep Wine's own USB and HID drivers off.
tools/check-no-usb.sh ctest --preset windows
tools/check-install.sh windows
tools/check-signing.sh

wait $reproducible || { cat build/reproducible.log >&2; exit 1; }
trap - EXIT
cat build/reproducible.log
tools/check-reproducible.sh compare
