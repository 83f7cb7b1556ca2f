#!/usr/bin/env bash
# The main job: builds the library and runs a firmware update against the
# simulated mouse. The build says nothing unless it fails: then its output
# is shown.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh native
log=$(mktemp)
if ! { cmake --preset native && cmake --build --preset native; } >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "main-job: the build failed (its output above)" >&2
    exit 1
fi
rm -f "$log"
exec build/native/quorvel-update flash --sim "$@"
