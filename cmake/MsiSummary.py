#!/usr/bin/env python3
"""Makes an MSI's bytes depend on its contents alone.

    MsiSummary.py MSI EPOCH

wixl writes the time of day as the summary information's creation and last
saved times and a random package code. This rewrites those three values in
place, in the \\x05SummaryInformation stream of the compound file: both times
EPOCH, and a package code made from the package's bytes with the three
values blanked, so that two packages differ in code exactly when they differ
in anything else, as Windows Installer asks of a package code.
"""
import hashlib
import struct
import sys
import uuid

FREE_OR_END = 0xFFFFFFFA
PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64
# FILETIME counts 100 ns from 1601.
FILETIME_1970 = 11644473600 * 10**7
NAMESPACE = uuid.UUID("2d1c7a54-5be8-4c36-9d0b-3f0e8a6c9e17")


class CompoundFile:
    """The sectors of one stream of a compound file, as file offsets."""

    def __init__(self, data):
        if data[:8] != bytes.fromhex("d0cf11e0a1b11ae1"):
            sys.exit("not a compound file")
        self.data = data
        self.sector = 1 << struct.unpack_from("<H", data, 0x1E)[0]
        self.mini = 1 << struct.unpack_from("<H", data, 0x20)[0]
        fat_sectors, self.directory_start = struct.unpack_from("<I", data, 0x2C)[0], struct.unpack_from("<I", data, 0x30)[0]
        self.cutoff, mini_fat_start = struct.unpack_from("<II", data, 0x38)
        difat_next, difat_count = struct.unpack_from("<II", data, 0x44)
        difat = list(struct.unpack_from("<109I", data, 0x4C))
        while difat_count:
            words = struct.unpack_from("<%dI" % (self.sector // 4), data, self.offset(difat_next))
            difat += words[:-1]
            difat_next = words[-1]
            difat_count -= 1
        self.fat = []
        for sector in difat[:fat_sectors]:
            self.fat += struct.unpack_from("<%dI" % (self.sector // 4), data, self.offset(sector))
        self.mini_fat = []
        for sector in self.chain(mini_fat_start):
            self.mini_fat += struct.unpack_from("<%dI" % (self.sector // 4), data, self.offset(sector))

    def offset(self, sector):
        return (sector + 1) * self.sector

    def chain(self, start, table=None):
        table = self.fat if table is None else table
        sectors = []
        while start < FREE_OR_END:
            sectors.append(start)
            start = table[start]
            if len(sectors) > len(table):
                sys.exit("a sector chain loops")
        return sectors

    def entries(self):
        directory = b"".join(self.data[self.offset(s):self.offset(s) + self.sector] for s in self.chain(self.directory_start))
        for at in range(0, len(directory), 128):
            entry = directory[at:at + 128]
            length = struct.unpack_from("<H", entry, 64)[0]
            name = entry[:max(length - 2, 0)].decode("utf-16-le")
            start, size = struct.unpack_from("<IQ", entry, 116)
            yield name, start, size & 0xFFFFFFFF if self.sector == 512 else size

    def stream_offsets(self, wanted):
        """The file offset of each byte of the stream named WANTED."""
        entries = list(self.entries())
        root_start = entries[0][1]
        for name, start, size in entries:
            if name != wanted:
                continue
            if size >= self.cutoff:
                return [self.offset(s) + i for s in self.chain(start) for i in range(self.sector)][:size]
            ministream = [self.offset(s) + i for s in self.chain(root_start) for i in range(self.sector)]
            return [ministream[m * self.mini + i] for m in self.chain(start, self.mini_fat) for i in range(self.mini)][:size]
        sys.exit(f"no stream {wanted!r}")


def property_spans(stream):
    """(pid, value offset in the stream, value length) of the values to set."""
    section = struct.unpack_from("<I", stream, 44)[0]
    count = struct.unpack_from("<I", stream, section + 4)[0]
    spans = {}
    for index in range(count):
        pid, at = struct.unpack_from("<II", stream, section + 8 + 8 * index)
        kind = struct.unpack_from("<I", stream, section + at)[0]
        if pid == PID_REVNUMBER and kind == VT_LPSTR:
            length = struct.unpack_from("<I", stream, section + at + 4)[0]
            spans[pid] = (section + at + 8, length)
        elif pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM) and kind == VT_FILETIME:
            spans[pid] = (section + at + 4, 8)
    if set(spans) != {PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM}:
        sys.exit("the summary information lacks the package code or its times")
    return spans


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    path, epoch = argv[1], int(argv[2])
    with open(path, "rb") as package:
        data = bytearray(package.read())
    offsets = CompoundFile(bytes(data)).stream_offsets("\x05SummaryInformation")
    stream = bytes(data[o] for o in offsets)
    spans = property_spans(stream)

    def put(pid, value):
        start, length = spans[pid]
        if len(value) != length:
            sys.exit(f"a value of {len(value)} bytes for a field of {length}")
        for i, byte in enumerate(value):
            data[offsets[start + i]] = byte

    code_length = spans[PID_REVNUMBER][1]
    for pid, (start, length) in spans.items():
        put(pid, bytes(length))
    code = "{%s}" % str(uuid.uuid5(NAMESPACE, hashlib.sha256(data).hexdigest())).upper()
    put(PID_REVNUMBER, code.encode("ascii") + bytes(code_length - len(code)))
    filetime = struct.pack("<Q", FILETIME_1970 + epoch * 10**7)
    put(PID_CREATE_DTM, filetime)
    put(PID_LASTSAVE_DTM, filetime)
    with open(path, "r+b") as package:
        package.write(data)


if __name__ == "__main__":
    main(sys.argv)
