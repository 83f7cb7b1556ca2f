#!/usr/bin/env bash
# Builds both presets and runs every test. What CI runs.
# Each stage says its name first; a failure names its stage, its line and
# its command.
set -Eeuo pipefail
stages=$(grep -c '^stage ' "${BASH_SOURCE[0]}")
cd "$(dirname "$0")/.."

stage_number=0
stage_name="the start"
stage() {
    stage_number=$((stage_number + 1))
    stage_name=$1
    echo "test-all: stage $stage_number/$stages: $stage_name"
}
trap 'status=$?; echo "test-all: stage $stage_number/$stages ($stage_name) failed at line $LINENO: $BASH_COMMAND (exit status $status)" >&2' ERR

stage "the packages"
tools/install-deps.sh all

# Builds and tests on every core, or on QUORVEL_JOBS of them.
jobs=${QUORVEL_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs
# A build folder made by another generator cannot be reconfigured for Ninja,
# nor can the sub-build inside it: such folders are made afresh.
for preset in native native-asan fuzz fwupd windows; do
    cache=build/$preset/CMakeCache.txt
    if [[ -f $cache ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
        rm -rf "build/$preset"
    fi
done

stage "native: the build"
cmake --preset native
cmake --build --preset native
stage "native: the tests"
# Every run of the tool on Linux under the no-USB check; only the usb label's
# cases (a fake bus of their own) go without it, and the tracer label's (the
# check's own test, which runs strace, and one tracer excludes another).
ctest --preset native -L '^(usb|tracer)$'
tools/check-no-usb.sh ctest --preset native -LE '^(usb|tracer)$'
stage "install, native"
tools/check-no-usb.sh tools/check-install.sh native
stage "Debian packages"
tools/check-no-usb.sh tools/check-deb.sh
stage "the main job"
tools/check-no-usb.sh tools/main-job.sh --quiet

stage "the fwupd plugin"
# The fwupd plugin, built against Debian's source of the fwupd installed, and
# Debian's fwupdtool with it against the mouse on the fake bus, under the
# no-USB check: fwupd's programs run in a mount namespace of their own, where
# udev's records that libusb looks up by the fake devices' names are theirs.
tools/fwupd-source.sh
cmake --preset fwupd
cmake --build --preset fwupd
tools/check-no-usb.sh ctest --preset fwupd
# Its Debian package, made with the others of that tree (all of it built).
cmake --build --preset fwupd --target all
cpack --preset fwupd
tools/check-no-usb.sh tools/check-fwupd-deb.sh
# And into a clean Debian root beside Debian's fwupd, which has no USB to
# reach (so not under the check, whose trace would take the root's empty
# /sys for the machine's).
tools/check-fwupd-root.sh

stage "sanitizers"
cmake --preset native-asan
cmake --build --preset native-asan
ctest --preset native-asan

stage "reproducible: two copies of the sources building in the background"
# The reproducibility check's two copies build in the background, niced,
# from here on: fuzzing keeps one core busy and the Wine suite waits on its
# scenarios, and the copies take what they leave. They read nothing of the
# working build folders. In a process group of their own, so that a failure
# here ends them.
setsid -w nice -n 10 tools/check-reproducible.sh >build/reproducible.log 2>&1 &
reproducible=$!
trap 'kill -- -$reproducible 2>/dev/null || true' EXIT
stage "fuzzing"
tools/fuzz-all.sh

stage "Windows: the build"
cmake --preset windows
cmake --build --preset windows
tools/check-dll.sh build/windows/Quorvel.dll
tools/check-exe.sh build/windows/quorvel-updater.exe build/windows/quorvel-update.exe
stage "Windows: the Wine suite"
# The Wine suite too: its prefixes keep Wine's own USB and HID drivers off.
tools/check-no-usb.sh ctest --preset windows
stage "install, Windows"
# The notices that the Windows packages carry of libstdc++'s fast_float and
# Ryu, against the Debian source of the compiler here (fetched once, 87 MB).
tools/libstdcxx-notices.sh --check
tools/check-install.sh windows
stage "signing"
tools/check-signing.sh

stage "reproducible: the two copies' packages compared"
reproducible_status=0
wait $reproducible || reproducible_status=$?
trap - EXIT
cat build/reproducible.log
((reproducible_status == 0))
