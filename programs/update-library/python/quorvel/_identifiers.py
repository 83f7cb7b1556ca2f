"""The identifiers of the update library, with their stable numbers; `key`
gives each one's stable name as the library spells it ("write-chunk")."""

import enum

from . import _library


class _Identifier(enum.IntEnum):
    @property
    def key(self) -> str:
        name = _library.library().QvUpdateName(self._kind_number(), int(self))
        return name.decode("ascii") if name is not None else ""

    @classmethod
    def _kind_number(cls) -> int:
        return _KINDS[cls.__name__]


class Error(_Identifier):
    NONE = 0
    BAD_ARGUMENTS = 1
    IMAGE_REFUSED = 2
    SAME_VERSION = 3
    OLDER_VERSION = 4
    NO_MOUSE = 5
    SEVERAL_MICE = 6
    CONNECT_FAILED = 7
    TIMEOUT = 8
    TRANSFER_FAILED = 9
    REFUSED = 10
    VERSION_MISMATCH = 11
    UNVERIFIED = 12
    INTERRUPTED = 13
    IO_ERROR = 14
    EXISTS = 15
    LIBRARY_MISSING = 16


class End(_Identifier):
    UPDATED = 0
    UNVERIFIED = 1
    DRY_RUN = 2
    SAME_VERSION = 3
    OLDER_VERSION = 4
    FAILED = 5
    STOPPED = 6
    NOT_RUN = 7


class Step(_Identifier):
    CONNECT = 0
    READ_VERSION = 1
    QUERY_WRITEABLE = 2
    INITIALISE = 3
    INIT_WRITE = 4
    WRITE_CHUNK = 5
    READ_CHUNK_ACK = 6
    UPDATE = 7
    READ_UPDATE_ACK = 8
    READ_NEW_VERSION = 9
    CHECK_NEW_VERSION = 10


class Problem(_Identifier):
    NONE = 0
    INTERRUPTED = 1
    COUNT_FAILED = 2
    NO_MOUSE = 3
    SEVERAL_MICE = 4
    PIPES_NOT_OPENED = 5
    NO_VERSION = 6
    NOT_WRITEABLE = 7
    WRITE_QUERY_FAILED = 8
    INITIALISATION_FAILED = 9
    INITIALISATION_REFUSED = 10
    WRITE_INIT_FAILED = 11
    CHUNK_SHORT = 12
    CHUNK_FAILED = 13
    ACK_SHORT = 14
    ACK_EMPTY = 15
    ACK_UNREAD = 16
    UPDATE_COMMAND_FAILED = 17
    VERSION_MISMATCH = 18


class Reason(_Identifier):
    NONE = 0
    WAIT_TIMED_OUT = 1
    DRIVER_TIMED_OUT = 2
    DISCONNECTED = 3
    DAMAGED = 4
    DEVICE_FAILURE = 5
    CANCELLED = 6
    NO_PIPES = 7
    ACCESS_DENIED = 8
    UNKNOWN = 9


class MouseState(_Identifier):
    UNTOUCHED = 0
    UNANSWERED = 1
    TAKING_DATA = 2
    NOT_COMMITTED = 3
    MAY_HAVE_COMMITTED = 4
    KEPT_ITS_FIRMWARE = 5


class Advice(_Identifier):
    NONE = 0
    RUN_AGAIN = 1
    CHECK_MOUSE = 2
    REPLUG = 3
    PLUG_IN_AGAIN = 4
    REPLUG_AND_READ_VERSION = 5
    UNPLUG_OTHER_MICE = 6
    CHECK_IMAGE = 7
    ALLOW_REINSTALL = 8
    ALLOW_OLDER = 9
    OTHER_IMAGE = 10


# QvUpdateKind of include/quorvel-update.h.
_KINDS = {"Error": 0, "End": 1, "Step": 2, "Problem": 3, "Reason": 4, "MouseState": 5, "Advice": 6}
ALL = (Error, End, Step, Problem, Reason, MouseState, Advice)
