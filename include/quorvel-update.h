/*
 * Quorvel update: the whole firmware update of the mouse in update mode, as
 * the console tool and the window run it, for a host in any language.
 *
 * A host loads an image (a file, bytes it holds, or the one the device-access
 * library carries), which is checked before anything can be sent; it may read
 * the mouse (its count, version and answer to the write query); and it runs
 * the update, which counts the mice first, refuses several, and reports
 * success only once the mouse reads back the image's version where it ran
 * another before.
 *
 * Every result comes as identifiers with stable numbers (the enums below;
 * QvUpdateName gives each one's stable name, "write-chunk") and the numbers
 * behind them, plus one English sentence for logs. A host shows its own
 * words for the identifiers.
 *
 * The device-access library (libquorvel.so.1, Quorvel.dll beside this one)
 * keeps one connection per process: call these functions from one thread at
 * a time. The stop callback may read what another thread sets.
 *
 * Texts are UTF-8, paths too. Everything the host receives belongs to this
 * library, except an image, which QvUpdateFreeImage frees.
 */
#ifndef QUORVEL_UPDATE_H
#define QUORVEL_UPDATE_H

#if defined(_WIN32)
#  define QVUPDATE_CALL __cdecl
#  define QVUPDATE_API
#else
#  define QVUPDATE_CALL
#  define QVUPDATE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What a call came to, as the console tool's JSON document names it. */
typedef enum QvUpdateError {
    QvUpdateErrorNone = 0,
    QvUpdateErrorBadArguments = 1,
    QvUpdateErrorImageRefused = 2,   /* the image failed its checks; nothing was sent */
    QvUpdateErrorSameVersion = 3,    /* the mouse runs the image's version; nothing was written */
    QvUpdateErrorOlderVersion = 4,   /* the image is older than the mouse's firmware; nothing was written */
    QvUpdateErrorNoMouse = 5,
    QvUpdateErrorSeveralMice = 6,
    QvUpdateErrorConnectFailed = 7,
    QvUpdateErrorTimeout = 8,
    QvUpdateErrorTransferFailed = 9,
    QvUpdateErrorRefused = 10,        /* the mouse answered, but not what the update needs */
    QvUpdateErrorVersionMismatch = 11,
    QvUpdateErrorUnverified = 12,     /* a reinstall: acknowledged, but no version proves the commit */
    QvUpdateErrorInterrupted = 13,    /* stopped on request */
    QvUpdateErrorIoError = 14,        /* a file or folder of this machine */
    QvUpdateErrorExists = 15,
    QvUpdateErrorLibraryMissing = 16  /* the device-access library could not be loaded */
} QvUpdateError;

/* How an update ended. */
typedef enum QvUpdateEnd {
    QvUpdateEndUpdated = 0,      /* verified: the mouse reports the image's version, which it did not before */
    QvUpdateEndUnverified = 1,
    QvUpdateEndDryRun = 2,       /* every check passed; nothing was initialised or written */
    QvUpdateEndSameVersion = 3,
    QvUpdateEndOlderVersion = 4,
    QvUpdateEndFailed = 5,
    QvUpdateEndStopped = 6,      /* before `step` (and `chunk`), on request */
    QvUpdateEndNotRun = 7        /* no image, or the device-access library is missing */
} QvUpdateEnd;

/* The steps of an update, in order; `stepNumber` numbers them 1 to 8 as the
   documents do (two pairs share a number). */
typedef enum QvUpdateStep {
    QvUpdateStepConnect = 0,
    QvUpdateStepReadVersion = 1,
    QvUpdateStepQueryWriteable = 2,
    QvUpdateStepInitialise = 3,
    QvUpdateStepInitWrite = 4,
    QvUpdateStepWriteChunk = 5,
    QvUpdateStepReadChunkAck = 6,
    QvUpdateStepUpdate = 7,
    QvUpdateStepReadUpdateAck = 8,
    QvUpdateStepReadNewVersion = 9,
    QvUpdateStepCheckNewVersion = 10
} QvUpdateStep;

/* What went wrong at the step. */
typedef enum QvUpdateProblem {
    QvUpdateProblemNone = 0,
    QvUpdateProblemInterrupted = 1,
    QvUpdateProblemCountFailed = 2,
    QvUpdateProblemNoMouse = 3,
    QvUpdateProblemSeveralMice = 4,          /* `devices` of them */
    QvUpdateProblemPipesNotOpened = 5,
    QvUpdateProblemNoVersion = 6,
    QvUpdateProblemNotWriteable = 7,
    QvUpdateProblemWriteQueryFailed = 8,
    QvUpdateProblemInitialisationFailed = 9,
    QvUpdateProblemInitialisationRefused = 10, /* the mouse answered `answer`, not 1 */
    QvUpdateProblemWriteInitFailed = 11,     /* `moved` of `asked` bytes went */
    QvUpdateProblemChunkShort = 12,          /* the mouse took `moved` of `asked` bytes */
    QvUpdateProblemChunkFailed = 13,
    QvUpdateProblemAckShort = 14,            /* `moved` of `asked` bytes came */
    QvUpdateProblemAckEmpty = 15,
    QvUpdateProblemAckUnread = 16,
    QvUpdateProblemUpdateCommandFailed = 17, /* `moved` of `asked` bytes went */
    QvUpdateProblemVersionMismatch = 18      /* the mouse reports `reportedVersion` */
} QvUpdateProblem;

/* Why a transfer failed, from the system code in the library's message. */
typedef enum QvUpdateReason {
    QvUpdateReasonNone = 0,            /* no message was recorded */
    QvUpdateReasonWaitTimedOut = 1,    /* after `waitedMs` */
    QvUpdateReasonDriverTimedOut = 2,
    QvUpdateReasonDisconnected = 3,
    QvUpdateReasonDamaged = 4,
    QvUpdateReasonDeviceFailure = 5,
    QvUpdateReasonCancelled = 6,
    QvUpdateReasonNoPipes = 7,         /* the mouse's driver may be missing */
    QvUpdateReasonAccessDenied = 8,
    QvUpdateReasonUnknown = 9
} QvUpdateReason;

/* What the mouse holds once the update ended at the step. */
typedef enum QvUpdateMouseState {
    QvUpdateMouseUntouched = 0,        /* it keeps its firmware and answers */
    QvUpdateMouseUnanswered = 1,       /* silent before anything was written: an earlier update may have
                                          left it taking data */
    QvUpdateMouseTakingData = 2,       /* old firmware, but it takes every write as image data and answers
                                          nothing until it is plugged in again */
    QvUpdateMouseNotCommitted = 3,     /* every byte arrived, no commit asked for: old firmware */
    QvUpdateMouseMayHaveCommitted = 4, /* told to commit, no proof read back */
    QvUpdateMouseKeptItsFirmware = 5   /* it reports another version than the image's */
} QvUpdateMouseState;

/* What the person at the mouse should do next. */
typedef enum QvUpdateAdvice {
    QvUpdateAdviceNone = 0,
    QvUpdateAdviceRunAgain = 1,             /* nothing is amiss: run the update again to write the image */
    QvUpdateAdviceCheckMouse = 2,           /* check that it is plugged in and in update mode, run again */
    QvUpdateAdviceReplug = 3,               /* unplug it, plug it in again in update mode, run again */
    QvUpdateAdvicePlugInAgain = 4,          /* it went away: plug it in again in update mode, run again */
    QvUpdateAdviceReplugAndReadVersion = 5, /* replug, read its version; run again unless it is the image's */
    QvUpdateAdviceUnplugOtherMice = 6,      /* leave only one mouse in update mode, run again */
    QvUpdateAdviceCheckImage = 7,           /* run again; the image may not suit this mouse */
    QvUpdateAdviceAllowReinstall = 8,       /* only a reinstall would write this image */
    QvUpdateAdviceAllowOlder = 9,           /* only a downgrade would write this image */
    QvUpdateAdviceOtherImage = 10           /* the image is refused: take another file */
} QvUpdateAdvice;

/* The kinds of identifier, for QvUpdateName. */
typedef enum QvUpdateKind {
    QvUpdateKindError = 0,
    QvUpdateKindEnd = 1,
    QvUpdateKindStep = 2,
    QvUpdateKindProblem = 3,
    QvUpdateKindReason = 4,
    QvUpdateKindMouseState = 5,
    QvUpdateKindAdvice = 6
} QvUpdateKind;

#define QVUPDATE_TEXT_SIZE 512

/* Everything a call reports. Numbers are 0 where they do not apply or are
   not known; the enums are stored as int. */
typedef struct QvUpdateOutcome {
    double oldVersion;       /* the mouse's before the update, or 0 */
    double newVersion;       /* read back after it, or 0 */
    double reportedVersion;  /* QvUpdateProblemVersionMismatch */
    int error;               /* QvUpdateError */
    int end;                 /* QvUpdateEnd */
    int verified;            /* 1 only for QvUpdateEndUpdated */
    int stepped;             /* 1: a step failed or was stopped before; the next five fields say which */
    int step;                /* QvUpdateStep */
    int stepNumber;          /* 1 to 8 */
    int problem;             /* QvUpdateProblem */
    int reason;              /* QvUpdateReason */
    int mouseState;          /* QvUpdateMouseState */
    int advice;              /* QvUpdateAdvice */
    int devices;             /* mice in update mode, -1 until counted */
    int answer;              /* QvUpdateProblemInitialisationRefused */
    unsigned chunk;          /* 1-based, for the chunk steps */
    unsigned chunks;         /* of the whole image */
    unsigned bytesSent;      /* acknowledged */
    unsigned imageBytes;
    unsigned moved;          /* bytes, where the problem counts them */
    unsigned asked;
    unsigned waitedMs;       /* QvUpdateReasonWaitTimedOut: all the library waited */
    int writing;             /* 1: the failed transfer was a write */
    char message[QVUPDATE_TEXT_SIZE]; /* one English sentence for logs */
    char detail[QVUPDATE_TEXT_SIZE];  /* the library's message, or the image check's verdict, or empty */
} QvUpdateOutcome;

/* An image, checked. */
typedef struct QvUpdateImage QvUpdateImage;

/* Each returns a QvUpdateError; *image is an image to free on None, else null. */
QVUPDATE_API int QVUPDATE_CALL QvUpdateLoadImageFile(const char* path, QvUpdateImage** image,
                                                     QvUpdateOutcome* outcome);
QVUPDATE_API int QVUPDATE_CALL QvUpdateLoadEmbeddedImage(QvUpdateImage** image, QvUpdateOutcome* outcome);
/* S-records held by the host; `name` names them in the verdict. */
QVUPDATE_API int QVUPDATE_CALL QvUpdateCheckImage(const char* name, const void* bytes, unsigned size,
                                                  QvUpdateImage** image, QvUpdateOutcome* outcome);
QVUPDATE_API void QVUPDATE_CALL QvUpdateFreeImage(QvUpdateImage* image);
/* "1.06", as the image's header writes it. */
QVUPDATE_API const char* QVUPDATE_CALL QvUpdateImageVersion(const QvUpdateImage* image);
/* The number the mouse will report for it. */
QVUPDATE_API double QVUPDATE_CALL QvUpdateImageVersionNumber(const QvUpdateImage* image);
QVUPDATE_API unsigned QVUPDATE_CALL QvUpdateImageBytes(const QvUpdateImage* image);
QVUPDATE_API unsigned QVUPDATE_CALL QvUpdateImageChunks(const QvUpdateImage* image);
QVUPDATE_API unsigned QVUPDATE_CALL QvUpdateImageCrc(const QvUpdateImage* image);

/* The mouse as info reads it: with several, the first. */
typedef struct QvUpdateMouse {
    double version;   /* 0 until read; kept when the write query fails */
    int devices;      /* -1 when counting failed */
    int writeable;    /* the mouse's answer to the write query */
} QvUpdateMouse;
QVUPDATE_API int QVUPDATE_CALL QvUpdateReadMouse(int blocking, QvUpdateMouse* mouse, QvUpdateOutcome* outcome);

/* Where an update is: as each step begins (`chunk` 1 for the first chunk),
   and after each acknowledged chunk (step QvUpdateStepReadChunkAck). */
typedef struct QvUpdateProgress {
    int step;             /* QvUpdateStep */
    unsigned chunk;
    unsigned chunks;
    unsigned bytesSent;
    unsigned totalBytes;
} QvUpdateProgress;
typedef void (QVUPDATE_CALL* QvUpdateProgressCallback)(const QvUpdateProgress* progress, void* context);
/* Non-zero stops the update before the next step or chunk. Once the update
   command is sent the update goes on to its proof. */
typedef int (QVUPDATE_CALL* QvUpdateStopCallback)(void* context);

typedef struct QvUpdateOptions {
    int blocking;          /* 1: blocking transfers; 0: overlapped (the default) */
    int allowReinstall;    /* write an image of the version the mouse runs */
    int allowOlder;        /* write an image older than the mouse's firmware */
    int dryRun;            /* steps 1 to 3 only */
    QvUpdateProgressCallback progress; /* or null */
    QvUpdateStopCallback stop;         /* or null */
    void* context;                     /* passed to both */
} QvUpdateOptions;

/* The whole update. QvUpdateErrorNone only for a verified update or a dry
   run that passed; `options` may be null. */
QVUPDATE_API int QVUPDATE_CALL QvUpdateRun(const QvUpdateImage* image, const QvUpdateOptions* options,
                                           QvUpdateOutcome* outcome);

/* "write-chunk" for QvUpdateKindStep and QvUpdateStepWriteChunk; null for a
   number that names nothing. */
QVUPDATE_API const char* QVUPDATE_CALL QvUpdateName(int kind, int value);
/* This library's version, "1.0.0". */
QVUPDATE_API const char* QVUPDATE_CALL QvUpdateVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* QUORVEL_UPDATE_H */
