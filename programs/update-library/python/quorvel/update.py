"""The whole update: images, the mouse, and the update with its outcome."""

import ctypes
import dataclasses
import threading
from typing import Callable, Optional

from . import _library
from ._identifiers import Advice, End, Error, MouseState, Problem, Reason, Step


@dataclasses.dataclass(frozen=True)
class Outcome:
    """What a call came to, as identifiers and numbers, and one English sentence."""

    error: Error
    end: End
    verified: bool
    step: Optional[Step]  # None unless a step failed or was stopped before
    step_number: int
    chunk: int
    problem: Problem
    reason: Reason
    mouse_state: MouseState
    advice: Advice
    devices: int  # mice in update mode, -1 until counted
    old_version: float
    new_version: float
    reported_version: float
    answer: int
    chunks: int
    bytes_sent: int
    image_bytes: int
    moved: int
    asked: int
    waited_ms: int
    writing: bool
    message: str
    detail: str  # the library's message, or the image check's verdict


@dataclasses.dataclass(frozen=True)
class Progress:
    step: Step
    chunk: int
    chunks: int
    bytes_sent: int
    total_bytes: int


@dataclasses.dataclass(frozen=True)
class Mouse:
    version: float
    devices: int
    writeable: bool


class QuorvelError(Exception):
    """A call that did not succeed; `outcome` holds everything it reported."""

    def __init__(self, outcome: Outcome):
        super().__init__(outcome.message)
        self.outcome = outcome

    @property
    def advice(self) -> Advice:
        return self.outcome.advice


class ImageError(QuorvelError):
    """The image could not be read, or failed its checks: nothing was sent."""


class VersionRefused(QuorvelError):
    """The mouse runs the image's version or a newer one: nothing was written."""


class UpdateStopped(QuorvelError):
    """Stopped on request, before `outcome.step`."""


class UpdateError(QuorvelError):
    """The update failed, or could not be verified."""


class LibraryMissing(QuorvelError):
    """The device-access library beside the update library could not be loaded."""


_ERRORS = {
    Error.IMAGE_REFUSED: ImageError,
    Error.IO_ERROR: ImageError,
    Error.SAME_VERSION: VersionRefused,
    Error.OLDER_VERSION: VersionRefused,
    Error.INTERRUPTED: UpdateStopped,
    Error.LIBRARY_MISSING: LibraryMissing,
    Error.BAD_ARGUMENTS: QuorvelError,
}


def _text(raw: bytes) -> str:
    return raw.decode("utf-8", errors="replace")


def _outcome(raw: _library.Outcome) -> Outcome:
    return Outcome(
        error=Error(raw.error), end=End(raw.end), verified=bool(raw.verified),
        step=Step(raw.step) if raw.stepped else None, step_number=raw.stepNumber, chunk=raw.chunk,
        problem=Problem(raw.problem), reason=Reason(raw.reason), mouse_state=MouseState(raw.mouseState),
        advice=Advice(raw.advice), devices=raw.devices, old_version=raw.oldVersion, new_version=raw.newVersion,
        reported_version=raw.reportedVersion, answer=raw.answer, chunks=raw.chunks, bytes_sent=raw.bytesSent,
        image_bytes=raw.imageBytes, moved=raw.moved, asked=raw.asked, waited_ms=raw.waitedMs,
        writing=bool(raw.writing), message=_text(raw.message), detail=_text(raw.detail))


def _check(error: int, raw: _library.Outcome) -> Outcome:
    outcome = _outcome(raw)
    if error != Error.NONE:
        raise _ERRORS.get(Error(error), UpdateError)(outcome)
    return outcome


class Image:
    """A checked image; freed with the object, or by close()."""

    def __init__(self, handle: ctypes.c_void_p):
        self._handle = handle

    def close(self) -> None:
        if self._handle:
            _library.library().QvUpdateFreeImage(self._handle)
            self._handle = ctypes.c_void_p()

    def __del__(self):
        self.close()

    def __enter__(self) -> "Image":
        return self

    def __exit__(self, *_) -> None:
        self.close()

    @property
    def version(self) -> str:
        return _library.library().QvUpdateImageVersion(self._handle).decode("utf-8")

    @property
    def version_number(self) -> float:
        return _library.library().QvUpdateImageVersionNumber(self._handle)

    @property
    def size(self) -> int:
        return _library.library().QvUpdateImageBytes(self._handle)

    @property
    def chunks(self) -> int:
        return _library.library().QvUpdateImageChunks(self._handle)

    @property
    def crc(self) -> int:
        return _library.library().QvUpdateImageCrc(self._handle)


def _image(call) -> Image:
    handle = ctypes.c_void_p()
    raw = _library.Outcome()
    _check(call(ctypes.byref(handle), ctypes.byref(raw)), raw)
    return Image(handle)


def load_image(path: str) -> Image:
    """The image file at `path`, checked; ImageError when it is refused or unreadable."""
    return _image(lambda handle, raw: _library.library().QvUpdateLoadImageFile(path.encode("utf-8"), handle, raw))


def embedded_image() -> Image:
    """The image that the device-access library carries, checked."""
    return _image(lambda handle, raw: _library.library().QvUpdateLoadEmbeddedImage(handle, raw))


def check_image(name: str, data: bytes) -> Image:
    """S-records held in memory; `name` names them in the verdict."""
    return _image(lambda handle, raw: _library.library().QvUpdateCheckImage(
        name.encode("utf-8"), data, len(data), handle, raw))


def read_mouse(blocking: bool = False) -> Mouse:
    """The first mouse in update mode: its version and its answer to the write query."""
    mouse = _library.Mouse()
    raw = _library.Outcome()
    _check(_library.library().QvUpdateReadMouse(int(blocking), ctypes.byref(mouse), ctypes.byref(raw)), raw)
    return Mouse(version=mouse.version, devices=mouse.devices, writeable=bool(mouse.writeable))


def update(image: Image, progress: Optional[Callable[[Progress], None]] = None,
           stop: Optional[threading.Event] = None, blocking: bool = False, allow_reinstall: bool = False,
           allow_older: bool = False, dry_run: bool = False) -> Outcome:
    """The whole update. Returns the outcome of a verified update (or a dry
    run that passed); raises UpdateStopped once `stop` is set, before the next
    step or chunk, and a QuorvelError of its kind for anything else.

    `progress` runs on the calling thread, as each step begins and after each
    acknowledged chunk; an exception it raises stops the update and is raised
    again afterwards."""
    raised = []

    def on_progress(pointer, _context):
        if raised or progress is None:
            return
        p = pointer.contents
        try:
            progress(Progress(Step(p.step), p.chunk, p.chunks, p.bytesSent, p.totalBytes))
        except BaseException as error:  # noqa: B036 - carried across the C frames and raised again
            raised.append(error)

    def on_stop(_context):
        return int(bool(raised) or (stop is not None and stop.is_set()))

    # Kept alive until the call returns: the library calls them meanwhile.
    progress_callback = _library.ProgressCallback(on_progress)
    stop_callback = _library.StopCallback(on_stop)
    options = _library.Options(int(blocking), int(allow_reinstall), int(allow_older), int(dry_run),
                               progress_callback, stop_callback, None)
    raw = _library.Outcome()
    error = _library.library().QvUpdateRun(image._handle, ctypes.byref(options), ctypes.byref(raw))
    if raised:
        raise raised[0]
    return _check(error, raw)


def library_version() -> str:
    return _library.library().QvUpdateVersion().decode("ascii")
