# Sourced by the tests of tools/: a throwaway repository that holds copies of
# the scripts under test and stand-ins for everything they run, so that a
# script's own logic runs in a second instead of a build's minutes.
#
#   fake_project WORK TOOLS SCRIPT...   makes WORK/project, a git repository
#       with a few sources, the given scripts of the folder TOOLS copied to
#       its tools/ and every other script there a stand-in; puts WORK/bin
#       first on PATH.
#
# The stand-ins of cmake and cpack build a preset's one package from a digest
# of the sources and SOURCE_DATE_EPOCH (and, as ninja, keep a build folder's
# earlier output), and the stand-in tools/ scripts succeed, unless the test
# says otherwise:
#   FAKE_FAILS=NAME         the stand-in NAME (cmake-configure, cmake-build,
#                           cpack, ctest or a script's name) prints an error
#                           and fails
#   FAKE_BUILD_LEAKS=WHAT   the build writes into its output what a careless
#                           build might: path (the folder), date (the local
#                           date), umask, jobs (CMAKE_BUILD_PARALLEL_LEVEL)

fake_project() {
    local work=$1 tools=$2 script
    shift 2
    local project=$work/project bin=$work/bin
    mkdir -p "$project/tools" "$project/src" "$bin"
    printf '/build/\n' >"$project/.gitignore"
    printf 'int Widget() { return 1; }\n' >"$project/src/Widget.cpp"
    printf 'Widget\n' >"$project/README.md"
    for script in "$tools"/*; do
        printf '#!/bin/sh\nfake_stand_in %s "$@"\n' "$(basename "$script")" >"$project/tools/$(basename "$script")"
    done
    for script in "$@"; do
        cp "$tools/$script" "$project/tools/$script"
    done
    chmod +x "$project/tools"/*
    # The stand-in of tools/check-no-usb.sh runs its command.
    [[ " $* " == *" check-no-usb.sh "* ]] ||
        printf '#!/bin/sh\nfake_stand_in check-no-usb.sh\nexec "$@"\n' >"$project/tools/check-no-usb.sh"

    cat >"$bin/fake_stand_in" <<'STAND_IN'
#!/bin/bash
# A stand-in that succeeds unless FAKE_FAILS names it; its error goes to
# standard error, or to standard output if the second argument says so.
if [[ ${FAKE_FAILS:-} == "$1" ]]; then
    if [[ ${2:-} == stdout ]]; then
        echo "$1: error: the stand-in fails here"
    else
        echo "$1: error: the stand-in fails here" >&2
    fi
    exit 1
fi
STAND_IN
    cat >"$bin/cmake" <<'CMAKE'
#!/bin/bash
set -euo pipefail
if [[ $1 == --preset ]]; then
    fake_stand_in cmake-configure
    mkdir -p "build/$2"
    echo "preset $2" >"build/$2/CMakeCache.txt"
    echo "-- Configuring done"
    exit 0
fi
[[ $1 == --build && $2 == --preset ]] || { echo "cmake stand-in: $*?" >&2; exit 2; }
preset=$3
[[ -f build/$preset/CMakeCache.txt ]] || { echo "cmake stand-in: $preset not configured" >&2; exit 1; }
# As ninja, it keeps what a build folder holds.
if [[ -f build/$preset/output ]]; then
    echo "ninja: no work to do."
    exit 0
fi
echo "[1/2] Building CXX object src/Widget.cpp.o"
# Ninja passes on the compiler's errors on standard output.
fake_stand_in cmake-build stdout
{
    find . \( -path ./build -o -path ./.git \) -prune -o -type f -print | LC_ALL=C sort | xargs sha256sum
    echo "preset $preset, time ${SOURCE_DATE_EPOCH:-none}"
    case ${FAKE_BUILD_LEAKS:-} in
        path) pwd ;;
        date) date +%F ;;
        umask) umask ;;
        jobs) echo "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ;;
    esac
} >"build/$preset/output"
printf '#!/bin/sh\necho "the tool: $*"\n' >"build/$preset/quorvel-update"
chmod +x "build/$preset/quorvel-update"
echo "[2/2] Linking CXX executable quorvel-update"
CMAKE
    cat >"$bin/cpack" <<'CPACK'
#!/bin/bash
set -euo pipefail
fake_stand_in cpack
preset=$2
mkdir -p "build/$preset/packages"
cp "build/$preset/output" "build/$preset/packages/quorvel-$preset.tar"
(cd "build/$preset/packages" && sha256sum "quorvel-$preset.tar" >"SHA256SUMS-$preset")
CPACK
    printf '#!/bin/sh\nfake_stand_in ctest\n' >"$bin/ctest"
    # diffoscope's report is not what these tests look at.
    printf '#!/bin/sh\necho "diffoscope stand-in: $*"\n' >"$bin/diffoscope"
    chmod +x "$bin"/*
    export PATH=$bin:$PATH GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
    git -C "$project" init -q
    git -C "$project" add .
    git -C "$project" -c user.name=Test -c user.email=test@example.org commit -qm sources
}
