#!/usr/bin/env python3
"""Fills an MSI's File table with the version and language of each file that
carries a version resource.

    MsiFileVersions.py MSIBUILD MSI NAME=PATH...

wixl leaves the Version and Language columns empty, and Windows Installer
then takes every file for an unversioned one: it replaces a file on the disk
only when that file was not modified since it was installed, whatever the
versions (File table, Version column; File Versioning Rules). Each NAME is a
file's long name in the table, PATH the file the package took it from. The
version is the binary one of VS_FIXEDFILEINFO (dwFileVersionMS and LS, as
MsiGetFileVersion reads it), the language the first of VarFileInfo's
Translation, in decimal (ICE60 asks a language of every versioned file).
A file without a version resource keeps both columns empty.
"""
import struct
import subprocess
import sys

RT_VERSION = 16
FIXED_SIGNATURE = 0xFEEF04BD


def resource_offset(data):
    """The file offset and size of the first version resource, or None."""
    if data[:2] != b"MZ":
        return None
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return None
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    if not resource_rva:
        return None
    table = []
    for index in range(sections):
        at = optional + optional_size + 40 * index
        virtual_size, address, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
        table.append((address, max(virtual_size, raw_size), raw))

    def offset(rva):
        for address, size, raw in table:
            if address <= rva < address + size:
                return rva - address + raw
        sys.exit("an address outside every section: 0x%x" % rva)

    root = offset(resource_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, directory + 12)
        for index in range(named + numbered):
            name, target = struct.unpack_from("<II", data, directory + 16 + 8 * index)
            yield name, target

    # Type, then name, then language: the first of each below RT_VERSION.
    level = next((target for name, target in entries(root) if name == RT_VERSION), None)
    for _ in range(2):
        if level is None or not level & 0x80000000:
            return None
        level = next((target for _, target in entries(root + (level & 0x7FFFFFFF))), None)
    if level is None or level & 0x80000000:
        return None
    data_rva, size = struct.unpack_from("<II", data, root + level)
    return offset(data_rva), size


def blocks(data, start, end):
    """(key, value offset, value length, children start, block end) of each
    version block between START and END."""
    at = start
    while at + 6 <= end:
        length, value_length, kind = struct.unpack_from("<HHH", data, at)
        if length == 0:
            break
        key_end = at + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[at + 6:key_end].decode("utf-16-le")
        value = (key_end + 2 + 3) & ~3
        value_bytes = value_length * 2 if kind == 1 else value_length
        children = (value + value_bytes + 3) & ~3
        yield key, value, value_bytes, children, at + length
        at = (at + length + 3) & ~3


def version_of(path):
    """("A.B.C.D", "LANGUAGE") of the file's version resource, or None."""
    with open(path, "rb") as source:
        data = source.read()
    found = resource_offset(data)
    if not found:
        return None
    start, size = found
    top = next(blocks(data, start, start + size), None)
    if not top or top[0] != "VS_VERSION_INFO" or top[2] < 16:
        return None
    signature, _, high, low = struct.unpack_from("<IIII", data, top[1])
    if signature != FIXED_SIGNATURE:
        return None
    version = "%d.%d.%d.%d" % (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)
    language = ""
    for key, _, _, children, end in blocks(data, top[3], top[4]):
        if key == "VarFileInfo":
            for child, value, length, _, _ in blocks(data, children, end):
                if child == "Translation" and length >= 4:
                    language = str(struct.unpack_from("<H", data, value)[0])
    return version, language


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    msibuild, msi = argv[1], argv[2]
    queries = []
    for entry in argv[3:]:
        name, path = entry.split("=", 1)
        found = version_of(path)
        if found:
            version, language = found
            queries.append("UPDATE `File` SET `Version` = '%s', `Language` = '%s' WHERE `FileName` = '%s'"
                           % (version, language, name.replace("'", "''")))
    for query in queries:
        subprocess.run([msibuild, msi, "-q", query], check=True)


if __name__ == "__main__":
    main(sys.argv)
