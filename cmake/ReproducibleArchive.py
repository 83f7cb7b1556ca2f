#!/usr/bin/env python3
"""Release archives whose bytes depend on their files' contents alone.

    ReproducibleArchive.py tar.gz|zip OUTPUT EPOCH FOLDER
        an archive of FOLDER, which it holds as one folder of that name: the
        entries in byte order of their names, every time EPOCH, owner and group
        0 without names, modes 0755 for folders and programs and 0644 for the
        rest, symbolic links as links; gzip -9 without a name or time
    ReproducibleArchive.py deb DEB EPOCH MULTI-ARCH
        rewrites a Debian package in place: its control file gains the field
        Multi-Arch: MULTI-ARCH and the Installed-Size that dpkg-gencontrol
        would give it (CPack counts the target of each symbolic link, the
        library twice), and its ar members' headers get time EPOCH, owner and
        group 0, mode 0644 (CPack writes them with the time of day and the
        builder's umask)
"""
import gzip
import io
import os
import stat
import sys
import tarfile
import time
import zipfile


def entries(folder):
    """(archive name, path) of FOLDER and everything below it, sorted by name."""
    parent = os.path.dirname(os.path.abspath(folder))
    found = []
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            found.append((os.path.relpath(path, parent), path))
    top = os.path.abspath(folder)
    found.append((os.path.relpath(top, parent), top))
    # A folder's name sorts before its contents: "a" < "a/b" as bytes, and
    # "a/b" < "a-b" would put a sibling between; sorting by path components
    # keeps each folder's contents right after it.
    found.sort(key=lambda entry: entry[0].encode().split(b"/"))
    return found


def mode_of(path):
    info = os.lstat(path)
    if stat.S_ISDIR(info.st_mode) or info.st_mode & 0o111:
        return 0o755
    return 0o644


def write_tar_gz(output, epoch, folder):
    with open(output, "wb") as raw, \
            gzip.GzipFile(fileobj=raw, mode="wb", compresslevel=9, filename="", mtime=0) as packed, \
            tarfile.open(fileobj=packed, mode="w", format=tarfile.GNU_FORMAT) as archive:
        for name, path in entries(folder):
            info = archive.gettarinfo(path, arcname=name)
            info.mtime = epoch
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            if not info.issym():
                info.mode = mode_of(path)
            if info.isreg():
                with open(path, "rb") as data:
                    archive.addfile(info, data)
            else:
                archive.addfile(info)


def write_zip(output, epoch, folder):
    # A zip entry's time is a local date and time without a zone: the UTC one
    # of EPOCH, whatever the builder's zone.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(output, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name, path in entries(folder):
            directory = os.path.isdir(path) and not os.path.islink(path)
            info = zipfile.ZipInfo(name + "/" if directory else name, date_time=stamp)
            info.create_system = 3
            kind = stat.S_IFDIR if directory else stat.S_IFREG
            info.external_attr = ((kind | mode_of(path)) << 16) | (0x10 if directory else 0)
            if directory:
                archive.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as data:
                    archive.writestr(info, data.read())


def read_ar_members(deb):
    """[(name field, bytes)] of the ar archive DEB, in order."""
    with open(deb, "rb") as package:
        data = package.read()
    if not data.startswith(b"!<arch>\n"):
        sys.exit(f"{deb} is not an ar archive")
    members, at = [], 8
    while at < len(data):
        header = data[at:at + 60]
        if len(header) != 60 or header[58:60] != b"`\n":
            sys.exit(f"{deb}: a damaged ar header at {at}")
        size = int(header[48:58])
        members.append((header[:16], data[at + 60:at + 60 + size]))
        at += 60 + size + (size & 1)
    return members


def installed_size(data_tar, control_tar):
    """KiB as dpkg-gencontrol counts a package's build tree (deb-substvars(5),
    Installed-Size): each regular file and symbolic link by its size rounded
    up to whole KiB, a hard link's file once, 1 for anything else (folders,
    the tree itself). The tree holds the files and, in DEBIAN, the control
    files but control and md5sums, which are written after the count."""
    total = 2  # the tree and its DEBIAN
    for archive_bytes, skipped in ((data_tar, ()), (control_tar, ("control", "md5sums"))):
        with tarfile.open(fileobj=io.BytesIO(archive_bytes), mode="r:*") as archive:
            for member in archive.getmembers():
                name = os.path.normpath(member.name)
                if name == "." or name in skipped:
                    continue
                if member.isreg():
                    total += -(-member.size // 1024)
                elif member.issym():
                    total += -(-len(member.linkname.encode()) // 1024)
                elif not member.islnk():
                    total += 1
    return total


def with_fields(control, fields):
    """CONTROL, one stanza, with each of FIELDS set: in its place, or, when
    new, before the first field named after it (CPack writes them in the
    order of the names, Installed-Size last)."""
    stanza = []
    for line in control.decode().splitlines():
        if line[:1] in (" ", "\t") and stanza:
            stanza[-1][1].append(line)
        elif line:
            name, value = line.split(":", 1)
            stanza.append((name, [name + ":" + value]))
    for name, value in fields.items():
        entry = (name, [f"{name}: {value}"])
        names = [known for known, _ in stanza]
        if name in names:
            stanza[names.index(name)] = entry
        else:
            stanza.insert(next((i for i, known in enumerate(names) if known > name), len(stanza)), entry)
    return "".join("\n".join(lines) + "\n" for _, lines in stanza).encode()


def rewrite_control_tar(control_tar, fields):
    """The control.tar.gz CONTROL_TAR with its control file's FIELDS set,
    every other member and header as it was."""
    output = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(control_tar), mode="r:gz") as source, \
            gzip.GzipFile(fileobj=output, mode="wb", compresslevel=9, filename="", mtime=0) as packed, \
            tarfile.open(fileobj=packed, mode="w", format=tarfile.GNU_FORMAT) as archive:
        for member in source.getmembers():
            data = source.extractfile(member).read() if member.isreg() else None
            if member.name in ("./control", "control"):
                data = with_fields(data, fields)
                member.size = len(data)
            archive.addfile(member, io.BytesIO(data) if data is not None else None)
    return output.getvalue()


def rewrite_deb(deb, epoch, multi_arch):
    members = read_ar_members(deb)
    names = [name.decode().strip().rstrip("/") for name, _ in members]
    if names[:1] != ["debian-binary"] or len(names) != 3 or not names[1] == "control.tar.gz" \
            or not names[2].startswith("data.tar"):
        sys.exit(f"{deb}: the members {names}, not debian-binary, control.tar.gz and data.tar")
    fields = {"Multi-Arch": multi_arch, "Installed-Size": str(installed_size(members[2][1], members[1][1]))}
    members[1] = (members[1][0], rewrite_control_tar(members[1][1], fields))
    with open(deb, "wb") as package:
        package.write(b"!<arch>\n")
        for name, data in members:
            package.write(name + b"%-12d%-6d%-6d%-8o%-10d`\n" % (epoch, 0, 0, 0o100644, len(data)))
            package.write(data + (b"\n" if len(data) & 1 else b""))


def main(argv):
    if len(argv) == 5 and argv[1] in ("tar.gz", "zip"):
        kind, output, epoch, folder = argv[1], argv[2], int(argv[3]), argv[4]
        (write_tar_gz if kind == "tar.gz" else write_zip)(output, epoch, folder)
    elif len(argv) == 5 and argv[1] == "deb":
        rewrite_deb(argv[2], int(argv[3]), argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
