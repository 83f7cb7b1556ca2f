/* The update library's declarations, taken with the types a host expects of
   them, and the record sizes that other languages lay out by hand. */
#include <quorvel-update.h>

typedef char QvUpdateEnumIsAnInt[sizeof(QvUpdateStep) == sizeof(int) ? 1 : -1];
typedef char QvUpdateOutcomeHasNoPadding[sizeof(QvUpdateOutcome) == 3 * 8 + 20 * 4 + 2 * QVUPDATE_TEXT_SIZE ? 1 : -1];

int QvUpdateHeaderCheck(void);

int QvUpdateHeaderCheck(void)
{
    int (QVUPDATE_CALL *loadFile)(const char*, QvUpdateImage**, QvUpdateOutcome*) = QvUpdateLoadImageFile;
    int (QVUPDATE_CALL *loadEmbedded)(QvUpdateImage**, QvUpdateOutcome*) = QvUpdateLoadEmbeddedImage;
    int (QVUPDATE_CALL *check)(const char*, const void*, unsigned, QvUpdateImage**, QvUpdateOutcome*) =
        QvUpdateCheckImage;
    int (QVUPDATE_CALL *readMouse)(int, QvUpdateMouse*, QvUpdateOutcome*) = QvUpdateReadMouse;
    int (QVUPDATE_CALL *run)(const QvUpdateImage*, const QvUpdateOptions*, QvUpdateOutcome*) = QvUpdateRun;
    const char* (QVUPDATE_CALL *name)(int, int) = QvUpdateName;
    return loadFile != 0 && loadEmbedded != 0 && check != 0 && readMouse != 0 && run != 0 && name != 0;
}
