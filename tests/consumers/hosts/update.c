/* A host in C of the update library (docs/hosts.md): one whole update, its
   outcome as key=value pairs of identifiers and numbers, then the English
   sentence on a line of its own.
     update embedded|FILE [--blocking] [--stop-after N]
   Linked with -lquorvel-update (pkg-config quorvel-update) on Linux, with
   QuorvelUpdate.dll's import library on Windows. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <quorvel-update.h>

struct Run {
    unsigned acknowledged;
    unsigned stopAfter; /* 0: never */
    unsigned steps;
};

static void QVUPDATE_CALL OnProgress(const QvUpdateProgress* progress, void* context)
{
    struct Run* run = (struct Run*)context;
    if (progress->step == QvUpdateStepReadChunkAck) {
        run->acknowledged = progress->chunk;
    } else {
        ++run->steps;
    }
}

static int QVUPDATE_CALL OnStop(void* context)
{
    const struct Run* run = (const struct Run*)context;
    return run->stopAfter != 0 && run->acknowledged >= run->stopAfter;
}

static const char* Named(int kind, int value)
{
    const char* name = QvUpdateName(kind, value);
    return name ? name : "?";
}

int main(int argc, char** argv)
{
    QvUpdateImage* image = NULL;
    QvUpdateOutcome outcome;
    QvUpdateOptions options;
    struct Run run = {0, 0, 0};
    int error;
    int i;

    if (argc < 2) {
        fprintf(stderr, "usage: update embedded|FILE [--blocking] [--stop-after N]\n");
        return 2;
    }
    memset(&options, 0, sizeof options);
    for (i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--blocking") == 0) {
            options.blocking = 1;
        } else if (strcmp(argv[i], "--stop-after") == 0 && i + 1 < argc) {
            run.stopAfter = (unsigned)atoi(argv[++i]);
        }
    }
    options.progress = OnProgress;
    options.stop = OnStop;
    options.context = &run;

    error = strcmp(argv[1], "embedded") == 0 ? QvUpdateLoadEmbeddedImage(&image, &outcome)
                                             : QvUpdateLoadImageFile(argv[1], &image, &outcome);
    if (error == QvUpdateErrorNone) {
        error = QvUpdateRun(image, &options, &outcome);
    }
    printf("error=%s end=%s verified=%d step=%s chunk=%u problem=%s reason=%s mouse=%s advice=%s "
           "devices=%d old=%.2f new=%.2f sent=%u bytes=%u acknowledged=%u steps=%u library=%s\n",
           Named(QvUpdateKindError, error), Named(QvUpdateKindEnd, outcome.end), outcome.verified,
           outcome.stepped ? Named(QvUpdateKindStep, outcome.step) : "none", outcome.chunk,
           Named(QvUpdateKindProblem, outcome.problem), Named(QvUpdateKindReason, outcome.reason),
           Named(QvUpdateKindMouseState, outcome.mouseState), Named(QvUpdateKindAdvice, outcome.advice),
           outcome.devices, outcome.oldVersion, outcome.newVersion, outcome.bytesSent, outcome.imageBytes,
           run.acknowledged, run.steps, QvUpdateVersion());
    printf("%s\n", outcome.message);
    QvUpdateFreeImage(image);
    return error == QvUpdateErrorNone ? 0 : 1;
}
