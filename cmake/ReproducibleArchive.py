#!/usr/bin/env python3
"""Release archives whose bytes depend on their files' contents alone.

    ReproducibleArchive.py tar.gz|zip OUTPUT EPOCH FOLDER
        an archive of FOLDER, which it holds as one folder of that name: the
        entries in byte order of their names, every time EPOCH, owner and group
        0 without names, modes 0755 for folders and programs and 0644 for the
        rest, symbolic links as links; gzip -9 without a name or time
    ReproducibleArchive.py ar-members DEB EPOCH
        rewrites the headers of a Debian package's ar members in place: time
        EPOCH, owner and group 0, mode 0644 (CPack writes them with the time of
        day and the builder's umask)
"""
import gzip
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


def normalise_ar_members(deb, epoch):
    with open(deb, "r+b") as package:
        if package.read(8) != b"!<arch>\n":
            sys.exit(f"{deb} is not an ar archive")
        while True:
            start = package.tell()
            header = package.read(60)
            if not header:
                break
            if len(header) != 60 or header[58:60] != b"`\n":
                sys.exit(f"{deb}: a damaged ar header at {start}")
            size = int(header[48:58])
            fields = b"%-12d%-6d%-6d%-8o" % (epoch, 0, 0, 0o100644)
            package.seek(start + 16)
            package.write(fields)
            package.seek(start + 60 + size + (size & 1))


def main(argv):
    if len(argv) == 5 and argv[1] in ("tar.gz", "zip"):
        kind, output, epoch, folder = argv[1], argv[2], int(argv[3]), argv[4]
        (write_tar_gz if kind == "tar.gz" else write_zip)(output, epoch, folder)
    elif len(argv) == 4 and argv[1] == "ar-members":
        normalise_ar_members(argv[2], int(argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
