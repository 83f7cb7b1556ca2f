# The calls on USB in a trace of tools/check-no-usb.sh (strace -f, one line
# per call, a call that another process interrupts split into its
# "<unfinished ...>" start and its "<... NAME resumed>" end). Exits 1 when
# there are none.
#
# One kind is not counted: udev's records under /run/udev/data read or
# written in a mount namespace of the command's own whose /run is a fresh
# tmpfs (what the fwupd tests make for the fake devices). Nothing of the
# machine's udev database is reachable there. Such a namespace is one that
# a traced process made itself, seen in the trace in this order:
# unshare(CLONE_NEWNS) = 0, then its mounts made private by that process
# (so that nothing it mounts reaches the machine's namespace), then a tmpfs
# mounted on /run by that process or one it started after; it holds the
# processes and threads started from then on. Any other mount, unmount,
# change of namespace or of root (a chroot could reach the machine's /run
# again) anywhere in the trace withdraws the exception.
#
# Usage: awk -f tools/usb-calls.awk TRACE TRACE   (the same file twice: the
# first pass learns the namespaces and who started whom, the second reports)

# The namespace of our own that `pid` was in at line `at`, or "". `depth`
# bounds the walk up the processes' parents.
function Space(pid, at, depth) {
    if (pid in unshared && unshared[pid] < at)
        return (pid in private && private[pid] < at) ? pid : ""
    if (pid in parent && depth < 100)
        return Space(parent[pid], born[pid], depth + 1)
    return ""
}

FNR == NR {
    pid = $1
    call = $0
    sub(/^[0-9]+ +/, "", call)
    if (call ~ /<unfinished \.\.\.>$/) {
        sub(/ *<unfinished \.\.\.>$/, "", call)
        head[pid] = call
        started[pid] = FNR
        next
    }
    from = FNR
    if (call ~ /^<\.\.\. [a-z0-9_]+ resumed>/) {
        sub(/^<\.\.\. [a-z0-9_]+ resumed>/, "", call)
        call = head[pid] call
        from = started[pid]
    }
    done = call ~ /\) += 0$/
    if (call ~ /^unshare\(.*CLONE_NEWNS/) {
        if (done && !(pid in unshared))
            unshared[pid] = FNR
    } else if (call ~ /^mount\([^,]*, "\/", [^,]*, MS_REC\|MS_PRIVATE,/ && pid in unshared && !(pid in private)) {
        if (done)
            private[pid] = FNR
    } else if (call ~ /^mount\([^,]*, "\/run", "tmpfs",/) {
        if (done) {
            mounts++
            mountPid[mounts] = pid
            mountLine[mounts] = FNR
        }
    } else if (call ~ /^(mount|umount2?|setns|chroot|pivot_root|move_mount|open_tree|fsmount)\(/) {
        foreign = 1
    } else if (call ~ /^(clone|clone3|fork|vfork)\(/ && call ~ /\) += [0-9]+$/) {
        child = $NF
        parent[child] = pid
        born[child] = from
        # A pid used again: what its earlier process did is not the new one's.
        if (child in unshared && unshared[child] < from) {
            delete unshared[child]
            delete private[child]
        }
    }
    next
}

FNR == 1 && !foreign {
    for (i = 1; i <= mounts; i++) {
        space = Space(mountPid[i], mountLine[i], 0)
        if (space != "" && !(space in covered))
            covered[space] = mountLine[i]
    }
}

# A program started with such a path among its arguments (execve) has
# reached nothing yet.
$0 !~ /^[0-9]+ +execve\(/ &&
$0 ~ /"\/(dev\/bus\/usb|proc\/bus\/usb|sys\/bus\/usb|run\/udev\/data\/(c189:|\+usb:))|"\/sys\/devices\/[^"]*\/usb[0-9]|socket\(AF_NETLINK, [^,]*, NETLINK_KOBJECT_UEVENT\)/ {
    if ($0 ~ /"\/run\/udev\/data\//) {
        space = Space($1, FNR, 0)
        if (space != "" && space in covered && covered[space] < FNR)
            next
    }
    print
    found = 1
}

END {
    exit found ? 0 : 1
}
