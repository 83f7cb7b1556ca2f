#!/usr/bin/env bash
# tools/check-no-usb.sh against a tracer that fails: a failure of strace
# itself runs the command once more, a second one fails the check, and the
# command's own failure or its reach into USB is never run again. And what
# it counts of udev's records in mount namespaces of the command's own.
# Usage: check-no-usb-test.sh TOOLS   (the folder of the real scripts)
set -euo pipefail
tools=$(realpath "$1")
fail() {
    echo "check-no-usb-test: $*" >&2
    exit 1
}
work=$(mktemp -d)
trap '[[ ! -f $work/lingering ]] || xargs -r kill <"$work/lingering" 2>/dev/null || true; rm -rf "$work"' EXIT
real_strace=$(command -v strace) || fail "strace is not installed"

# The stand-in passes the check's own probes to the real strace; for the
# command it fails as many times as FAULTS says, with the message strace
# gives when the kernel refuses a ptrace request, then traces for real. With
# ACT=linger a failure leaves a process holding its stderr, as Wine's server
# does when the tracer fails under the Wine suite.
mkdir "$work/bin"
cat >"$work/bin/strace" <<STAND_IN
#!/usr/bin/env bash
case " \$* " in
*" $work/command "*)
    tries=\$(cat "$work/tries" 2>/dev/null || echo 0)
    echo \$((tries + 1)) >"$work/tries"
    if ((tries < FAULTS)); then
        echo "strace: ptrace(PTRACE_LISTEN,pid:1890,sig:0): Input/output error" >&2
        if [[ \$ACT == linger ]]; then
            sleep 60 >&2 &
            echo \$! >>"$work/lingering"
        fi
        exit 1
    fi ;;
esac
exec "$real_strace" "\$@"
STAND_IN
chmod +x "$work/bin/strace"
# The command: it counts its runs and ends as ACT says.
cat >"$work/command" <<COMMAND
#!/usr/bin/env bash
echo run >>"$work/runs"
private() {
    unshare --mount --propagation private sh -c "\$1" >/dev/null 2>&1 || true
}
record=/run/udev/data/+usb:1-1
case \$ACT in
usb) stat /sys/bus/usb >/dev/null 2>&1 || true ;;
fail) exit 3 ;;
own-run) private "mount -t tmpfs tmpfs /run && mkdir -p /run/udev/data && echo E:ID_BUS=usb >\$record && cat \$record" ;;
machines-run) private "cat \$record" ;;
own-run-bus) private "mount -t tmpfs tmpfs /run && stat /dev/bus/usb" ;;
own-run-remounted) private "mount -t tmpfs tmpfs /run && mount -t tmpfs tmpfs /mnt && cat \$record" ;;
own-run-chroot) private "mount -t tmpfs tmpfs /run && chroot / cat \$record" ;;
esac
COMMAND
chmod +x "$work/command"

# faults, act | the check's status | runs of the command | what it says
cases=(
    "0 pass|0|1|none on USB"
    "1 pass|0|1|the tracer failed, not"
    "2 pass|0|1|the tracer failed, not"
    "3 pass|1|0|the tracer failed 3 times, so"
    "1 linger|0|1|the tracer failed, not"
    "1 fail|3|1|failed (status 3)"
    "0 fail|3|1|failed (status 3)"
    "0 usb|1|1|reached USB"
    # The records of a namespace over a fresh /run are its own; the
    # machine's /run, the bus, and a mount or a chroot besides are still
    # counted.
    "0 own-run|0|1|none on USB"
    "0 machines-run|1|1|reached USB"
    "0 own-run-bus|1|1|reached USB"
    "0 own-run-remounted|1|1|reached USB"
    "0 own-run-chroot|1|1|reached USB"
)
# A namespace of one's own needs root (CAP_SYS_ADMIN), as in CI.
if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "check-no-usb-test: unshare refused: the cases of namespaces are left out" >&2
    cases=("${cases[@]:0:8}")
fi
for case in "${cases[@]}"; do
    IFS='|' read -r given status runs says <<<"$case"
    read -r faults act <<<"$given"
    rm -f "$work/tries" "$work/runs"
    got=0
    # Within a bound: a check that waited for what a failed run left behind
    # would wait for it to end.
    PATH=$work/bin:$PATH FAULTS=$faults ACT=$act timeout 30 "$tools/check-no-usb.sh" "$work/command" \
        >"$work/out" 2>&1 || got=$?
    ran=$(grep -c . "$work/runs" 2>/dev/null || true)
    [[ $got -eq $status ]] || { cat "$work/out" >&2; fail "$given: status $got, not $status"; }
    [[ ${ran:-0} -eq $runs ]] || { cat "$work/out" >&2; fail "$given: the command ran ${ran:-0} times, not $runs"; }
    grep -qF -- "$says" "$work/out" || { cat "$work/out" >&2; fail "$given: '$says' not said"; }
done
