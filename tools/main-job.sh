#!/usr/bin/env bash
# The main job: builds the library and runs a firmware update against the
# simulated mouse.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh native
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null
exec build/native/quorvel-update flash --sim "$@"
