#!/usr/bin/env bash
# Builds both presets and runs every test. What CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh all

cmake --preset native
cmake --build --preset native
ctest --preset native

cmake --preset native-asan
cmake --build --preset native-asan
ctest --preset native-asan
tools/fuzz-all.sh

cmake --preset windows
cmake --build --preset windows
tools/check-dll.sh build/windows/Quorvel.dll
ctest --preset windows
