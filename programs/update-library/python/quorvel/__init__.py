"""The whole firmware update of the mouse in update mode, through the
installed Quorvel update library (see README.md for where it is found)."""

from ._identifiers import Advice, End, Error, MouseState, Problem, Reason, Step
from ._library import ENVIRONMENT, LibraryNotFound
from .update import (Image, ImageError, LibraryMissing, Mouse, Outcome, Progress, QuorvelError, UpdateError,
                     UpdateStopped, VersionRefused, check_image, embedded_image, library_version, load_image,
                     read_mouse, update)

__all__ = [
    "Advice", "End", "Error", "MouseState", "Problem", "Reason", "Step", "ENVIRONMENT", "LibraryNotFound",
    "Image", "ImageError", "LibraryMissing", "Mouse", "Outcome", "Progress", "QuorvelError", "UpdateError",
    "UpdateStopped", "VersionRefused", "check_image", "embedded_image", "library_version", "load_image",
    "read_mouse", "update",
]
