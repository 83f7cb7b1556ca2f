"""The update library's C interface (include/quorvel-update.h) through ctypes.

The exports are cdecl on Windows too, so CDLL serves both systems.
"""

import ctypes
import os
import sys
from typing import Optional

TEXT_SIZE = 512

ENVIRONMENT = "QUORVEL_UPDATE_LIBRARY"


class Outcome(ctypes.Structure):
    _fields_ = [
        ("oldVersion", ctypes.c_double),
        ("newVersion", ctypes.c_double),
        ("reportedVersion", ctypes.c_double),
        ("error", ctypes.c_int),
        ("end", ctypes.c_int),
        ("verified", ctypes.c_int),
        ("stepped", ctypes.c_int),
        ("step", ctypes.c_int),
        ("stepNumber", ctypes.c_int),
        ("problem", ctypes.c_int),
        ("reason", ctypes.c_int),
        ("mouseState", ctypes.c_int),
        ("advice", ctypes.c_int),
        ("devices", ctypes.c_int),
        ("answer", ctypes.c_int),
        ("chunk", ctypes.c_uint),
        ("chunks", ctypes.c_uint),
        ("bytesSent", ctypes.c_uint),
        ("imageBytes", ctypes.c_uint),
        ("moved", ctypes.c_uint),
        ("asked", ctypes.c_uint),
        ("waitedMs", ctypes.c_uint),
        ("writing", ctypes.c_int),
        ("message", ctypes.c_char * TEXT_SIZE),
        ("detail", ctypes.c_char * TEXT_SIZE),
    ]


class Mouse(ctypes.Structure):
    _fields_ = [("version", ctypes.c_double), ("devices", ctypes.c_int), ("writeable", ctypes.c_int)]


class Progress(ctypes.Structure):
    _fields_ = [
        ("step", ctypes.c_int),
        ("chunk", ctypes.c_uint),
        ("chunks", ctypes.c_uint),
        ("bytesSent", ctypes.c_uint),
        ("totalBytes", ctypes.c_uint),
    ]


ProgressCallback = ctypes.CFUNCTYPE(None, ctypes.POINTER(Progress), ctypes.c_void_p)
StopCallback = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)


class Options(ctypes.Structure):
    _fields_ = [
        ("blocking", ctypes.c_int),
        ("allowReinstall", ctypes.c_int),
        ("allowOlder", ctypes.c_int),
        ("dryRun", ctypes.c_int),
        ("progress", ProgressCallback),
        ("stop", StopCallback),
        ("context", ctypes.c_void_p),
    ]


class LibraryNotFound(OSError):
    """No update library could be loaded."""


def _candidates():
    named = os.environ.get(ENVIRONMENT)
    if named:
        return [named]
    if sys.platform == "win32":
        # By full path only: a bare name would let the search path choose.
        folders = []
        if sys.argv and sys.argv[0]:
            folders.append(os.path.dirname(os.path.abspath(sys.argv[0])))
        folders.append(os.path.dirname(os.path.abspath(sys.executable)))
        return [os.path.join(folder, "QuorvelUpdate.dll") for folder in folders]
    return ["libquorvel-update.so.1"]


def _declare(library):
    image = ctypes.c_void_p
    out = ctypes.POINTER(Outcome)
    signatures = {
        "QvUpdateLoadImageFile": (ctypes.c_int, [ctypes.c_char_p, ctypes.POINTER(image), out]),
        "QvUpdateLoadEmbeddedImage": (ctypes.c_int, [ctypes.POINTER(image), out]),
        "QvUpdateCheckImage": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_uint,
                                              ctypes.POINTER(image), out]),
        "QvUpdateFreeImage": (None, [image]),
        "QvUpdateImageVersion": (ctypes.c_char_p, [image]),
        "QvUpdateImageVersionNumber": (ctypes.c_double, [image]),
        "QvUpdateImageBytes": (ctypes.c_uint, [image]),
        "QvUpdateImageChunks": (ctypes.c_uint, [image]),
        "QvUpdateImageCrc": (ctypes.c_uint, [image]),
        "QvUpdateReadMouse": (ctypes.c_int, [ctypes.c_int, ctypes.POINTER(Mouse), out]),
        "QvUpdateRun": (ctypes.c_int, [image, ctypes.POINTER(Options), out]),
        "QvUpdateName": (ctypes.c_char_p, [ctypes.c_int, ctypes.c_int]),
        "QvUpdateVersion": (ctypes.c_char_p, []),
    }
    for name, (result, arguments) in signatures.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments
    return library


_loaded: Optional[ctypes.CDLL] = None


def library() -> ctypes.CDLL:
    """The update library, loaded at the first call."""
    global _loaded
    if _loaded is None:
        failures = []
        for candidate in _candidates():
            try:
                _loaded = _declare(ctypes.CDLL(candidate))
                break
            except OSError as error:
                failures.append(f"{candidate}: {error}")
        else:
            raise LibraryNotFound("cannot load the Quorvel update library (" + "; ".join(failures) +
                                  f"); {ENVIRONMENT} may name its file")
    return _loaded
