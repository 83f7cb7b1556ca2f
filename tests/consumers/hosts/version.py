"""Prints the firmware version of the mouse in update mode, or why it cannot.

Usage: python3 version.py [LIBRARY]
  LIBRARY: the library's file. Without it, libquorvel.so.1 on Linux, where
  the loader looks (the Debian package's multiarch folder; LD_LIBRARY_PATH
  for the archive's PREFIX/lib), and on Windows, under a 32-bit Python,
  Quorvel.dll beside this script.
"""
import ctypes
import os
import sys

if len(sys.argv) > 1:
    path = sys.argv[1]
elif sys.platform == "win32":
    # By full path: a bare name would let the search path choose.
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Quorvel.dll")
else:
    path = "libquorvel.so.1"
# CDLL: the exports are cdecl on Windows too.
library = ctypes.CDLL(path)
for name in ("QueryNumberOfDevices", "GetTheDevice", "IsWriteable"):
    getattr(library, name).argtypes = []
    getattr(library, name).restype = ctypes.c_int
library.GetFirmwareVersion.argtypes = []
library.GetFirmwareVersion.restype = ctypes.c_double
# The message is 16-bit UTF-16 text on every system; c_wchar_p would read
# 32-bit units on Linux. Taken as an address, it is read by hand below.
library.GetLastErrorMessage.argtypes = []
library.GetLastErrorMessage.restype = ctypes.c_void_p


def message_since(before):
    """The message recorded since `before` (an earlier address), without its
    CR LF, or None: an older message is an earlier failure's, not this one's."""
    address = library.GetLastErrorMessage()
    if address is None or address == before:
        return None
    units = ctypes.cast(address, ctypes.POINTER(ctypes.c_uint16))
    length = 0
    while units[length] != 0:
        length += 1
    text = ctypes.string_at(address, 2 * length)
    return text.decode("utf-16-le" if sys.byteorder == "little" else "utf-16-be").rstrip("\r\n")


def failed(call, before):
    reason = message_since(before)
    print(f"version: {call} failed" + (f": {reason}" if reason else ""), file=sys.stderr)
    return 1


def main():
    mice = library.QueryNumberOfDevices()
    if mice != 1:
        print(f"version: {mice} mice in update mode, expected one", file=sys.stderr)
        return 1
    before = library.GetLastErrorMessage()
    if library.GetTheDevice() != 1:
        return failed("GetTheDevice", before)
    before = library.GetLastErrorMessage()
    version = library.GetFirmwareVersion()
    if version <= 0.0:
        return failed("GetFirmwareVersion", before)
    writeable = "yes" if library.IsWriteable() else "no"
    print(f"firmware version {version:.2f}, takes firmware writes: {writeable}")
    return 0


sys.exit(main())
