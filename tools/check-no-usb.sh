#!/usr/bin/env bash
# Runs a command under strace and fails when any of its processes reached the
# machine's USB: the device nodes, the USB part of sysfs, udev's records of
# USB devices, or the netlink socket of the kernel's device events (libusb's
# hotplug and udev listen on it). tools/test-all.sh runs under it every suite
# and script that starts the tool on Linux: the native tests outside the usb
# label (tests/userdocs among them), the install and package checks, the main
# job.
#
# Usage: tools/check-no-usb.sh COMMAND [ARGUMENT...]   (from the repository's top)
#
# Before the command it makes one deliberate access of each kind under the
# same trace (none that opens a device): each must be caught, or the check
# fails.
#
# udev's records read in a mount namespace of the command's own over a fresh
# /run are not counted (tools/usb-calls.awk says exactly when): the fwupd
# tests give the fake devices records there, where nothing of the machine's
# is. Everything else is counted there too.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $# -gt 0 ]] || { echo "usage: tools/check-no-usb.sh COMMAND [ARGUMENT...]" >&2; exit 2; }
work=$(mktemp -d)
trap 'kill "${sentinel:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

# Every call that takes a path (strace's %file class: open, openat, openat2,
# stat, statx, newfstatat, access, faccessat2, readlink, execve, mount...),
# every socket, and the calls that say which process started which and which
# made a mount namespace of its own. Only those stop the traced processes
# (seccomp-bpf): the rest runs at full speed.
traced() {
    local trace=$1
    shift
    strace -f --seccomp-bpf -qq -e trace=%file,socket,unshare,setns,clone,clone3,fork,vfork -e signal=none \
        -o "$trace" "$@"
}
usb_calls() {
    awk -f tools/usb-calls.awk "$1" "$1"
}

# ---- The trace catches each kind of access.
probes=(
    "perl -e 'stat q(/dev/bus/usb/001/002)'"
    "perl -e 'opendir D, q(/sys/bus/usb/devices)'"
    "stat -c %n /sys/bus/usb"
    "perl -e 'readlink q(/sys/devices/pci0000:00/0000:00:14.0/usb1)'"
    "perl -e 'open F, q(<), q(/run/udev/data/c189:1)'"
    "perl -e 'open F, q(<), q(/run/udev/data/+usb:1-1:1.0)'"
    "perl -e 'socket S, 16, 3, 15'"  # AF_NETLINK, SOCK_RAW, NETLINK_KOBJECT_UEVENT
)
# udev's records are counted in a namespace of the command's own whose /run
# is the machine's, and the rest in one over a fresh /run. Making one needs
# root (CAP_SYS_ADMIN); where that is refused, no command can make one, and
# these probes are left out.
if unshare --mount --propagation private true 2>/dev/null; then
    probes+=(
        "unshare --mount --propagation private perl -e 'open F, q(<), q(/run/udev/data/+usb:1-1)'"
        "unshare --mount --propagation private sh -c 'mount -t tmpfs tmpfs /run && stat /dev/bus/usb'"
    )
fi
for probe in "${probes[@]}"; do
    traced "$work/probe" sh -c "$probe" >/dev/null 2>&1 || true
    usb_calls "$work/probe" >/dev/null || { echo "check-no-usb: the trace missed a deliberate access: $probe" >&2; exit 1; }
done

# ---- The command.
# A failure of the tracer itself (a ptrace request the kernel refused, as
# PTRACE_LISTEN has with EIO on a group stop during the Wine suite, here and
# on CI) ends strace and with it the command, which did nothing wrong: the
# command runs again under a new trace, up to three times in all.
# strace's stderr is the command's: it goes to a file, shown as it comes, to
# tell the two apart. A file, not a pipe: what the command leaves running
# when the tracer fails (Wine's server, its device host) would hold a pipe
# open, and whoever reads it would wait for them.
attempts=3
for attempt in $(seq "$attempts"); do
    status=0
    : >"$work/stderr"
    sleep infinity &
    sentinel=$!
    tail --pid="$sentinel" -s 0.1 -n +1 -f "$work/stderr" >&2 &
    follower=$!
    traced "$work/trace" "$@" 2>>"$work/stderr" || status=$?
    kill "$sentinel"
    wait "$follower" || true  # the rest of the file shown
    usb_calls "$work/trace" >"$work/found" && break
    fault=$(grep -m 1 '^strace: ptrace(' "$work/stderr") || break
    [[ $status -ne 0 && $attempt -lt $attempts ]] || break
    echo "check-no-usb: the tracer failed, not '$*': $fault" \
         "(kernel $(uname -r), $(strace -V | head -n 1)); running it again" >&2
done
if [[ -s $work/found ]]; then
    echo "check-no-usb: a process of '$*' reached USB:" >&2
    head -n 20 "$work/found" >&2
    # Which program each was: the last program its process started.
    for pid in $(awk '{ print $1 }' "$work/found" | sort -u | head -n 5); do
        grep -E "^$pid +execve\(" "$work/trace" | tail -n 1 | cut -c 1-200 >&2 || true
    done
    exit 1
fi
if [[ $status -ne 0 ]]; then
    if [[ -n ${fault:-} ]]; then
        echo "check-no-usb: the tracer failed $attempts times, so '$*' was not checked: $fault" >&2
    else
        echo "check-no-usb: '$*' failed (status $status)" >&2
    fi
    exit "$status"
fi
echo "check-no-usb: '$*': $(grep -c . "$work/trace") traced calls in $(awk '{ print $1 }' "$work/trace" | sort -u | wc -l)" \
     "processes, none on USB (the trace caught ${#probes[@]} deliberate accesses)"
