#!/usr/bin/env bash
# The Wine prefixes of the Wine tests, one per architecture and build folder.
#
#   prefix.sh up PREFIX win64|win32 KEYS.reg   make it once, start its server, import the keys
#   prefix.sh down PREFIX                      stop its server and every Wine process in it
#
# ctest runs "up" before the first scenario and "down" after the last one of
# the prefix. The server stays up in between: a program then starts in about
# 50 ms instead of 0.6 s. It ends on its own 60 s after its last client, in
# case "down" never runs.
set -euo pipefail
command=${1:?usage: prefix.sh up PREFIX ARCH KEYS | down PREFIX}
# Wine takes an absolute WINEPREFIX only.
prefix=$(realpath -m -- "${2:?missing the prefix folder}")
export WINEPREFIX=$prefix WINEDEBUG=-all
log=$prefix.log

case $command in
up)
    arch=${3:?missing the architecture}
    keys=${4:?missing the registry file}
    export WINEARCH=$arch
    # Wine's USB and HID bus drivers would list the machine's own devices:
    # off from the prefix's first boot on (the keys keep them off later).
    export WINEDLLOVERRIDES="wineusb.sys,winebus.sys="
    # The server and its helpers inherit the standard streams: ctest would
    # wait for them to close, so they get the log instead, and the copy of
    # stderr kept for the failure report is closed for every Wine program.
    exec 3>&2 </dev/null >>"$log" 2>&1
    trap 'echo "prefix.sh: setting up $prefix failed; the end of $log:" >&3; tail -n 30 "$log" >&3' ERR
    echo "== $(date '+%F %T') up $arch"
    wineserver -k 3>&- || true  # a server left by an interrupted run
    if [[ ! -f $prefix/.qv-prefix-complete ]]; then
        rm -rf "$prefix"
        # No Mono or Gecko: nothing here needs them, and their installers would ask.
        WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mscoree,mshtml=" wineboot --init 3>&-
        wineserver -w 3>&-
        touch "$prefix/.qv-prefix-complete"
    fi
    # Wine links the user's Desktop, Documents and Downloads to the machine's
    # home: folders of the prefix's own instead, which a scenario may fill.
    for folder in "$prefix"/drive_c/users/*/{Desktop,Documents,Downloads}; do
        if [[ -L $folder ]]; then
            rm -- "$folder" && mkdir -- "$folder"
        fi
    done
    wineserver -p60 3>&-
    wine reg import "$keys" 3>&-
    echo "== ready"
    ;;
down)
    {
        echo "== $(date '+%F %T') down"
        wineserver -k || true
        wineserver -w || true
    } </dev/null >>"$log" 2>&1
    ;;
*)
    echo "prefix.sh: unknown command $command" >&2
    exit 2
    ;;
esac
