#include "programs/quorvel-updater/words/WordTable.h"

using enum WindowText;

// The source of the translations. Access keys ("&") are the buttons'; the
// statics take no focus.
constexpr WordEntry kEnglishWords[kWordCount] = {
    {Title, "Quorvel Updater"},
    {MouseLabel, "Mouse:"},
    {RetryButton, "&Retry"},
    {ImageLabel, "Firmware image:"},
    {ChooseButton, "C&hoose file..."},
    {EmbeddedButton, "Use the &embedded image"},
    {DriverButton, "Dri&ver installation..."},
    {UpdateButton, "&Update"},
    {DetailsButton, "&Details"},
    {DetailsLabel, "Details of the update:"},
    {CopyButton, "C&opy report"},
    {CloseButton, "&Close"},
    {ChooseTitle, "Choose a firmware image"},
    {ImageFilesFilter, "Firmware images (*.s19)"},
    {AllFilesFilter, "All files (*.*)"},
    {Usage, "Usage: quorvel-updater [IMAGE.s19]\r\n\r\nIMAGE: the firmware image to write; without it, the image "
            "that comes with the updater."},
    {NoWorker, "The updater could not start its worker thread."},

    {Searching, "Searching for the mouse..."},
    {MouseReady, "Firmware version %1. The mouse takes firmware updates."},
    {MouseNotWriteable, "Firmware version %1. The mouse does not take firmware updates now: put it in update mode "
                        "again, then press Retry."},
    {NoMouse, "No mouse in update mode was found. Plug the mouse in and put it in update mode: the updater finds "
              "it by itself."},
    // The installer puts no INF file beside the updater: the driver comes on its own.
    {DriverAdviceWow64, "If the mouse is plugged in and in update mode, its driver may be missing. The driver is not "
                        "part of this updater: it comes with the mouse's driver package. On 64-bit Windows the "
                        "updater cannot install it itself: an administrator installs it once, in a command prompt "
                        "opened as administrator in the driver package's folder, with\r\n\r\npnputil /add-driver "
                        "bulknelta64.inf /install\r\n\r\nthen plugs the mouse in again in update mode."},
    {DriverAdvice, "If the mouse is plugged in and in update mode, its driver may be missing. The driver is not part "
                   "of this updater: it comes with the mouse's driver package. An administrator installs it once, in "
                   "a command prompt opened as administrator in the driver package's folder, with\r\n\r\npnputil "
                   "/add-driver bulknelta32.inf /install\r\n\r\nthen plugs the mouse in again in update mode."},
    {SeveralMice, "%1 mice in update mode were found. Leave only the one to update: unplug the others or take "
                  "them out of update mode, then press Retry."},
    {LibraryNotLoaded, "The updater is incomplete: cannot load %1: %2. Install it again."},
    {LibraryNoExport, "The updater is incomplete: Quorvel.dll has no export %1. Install it again."},
    {MouseUnread, "The mouse was found but could not be read."},
    {PressRetry, "Press Retry to try again."},
    // The window watches the mouse go and come back, and reaches it afresh.
    {ReplugAndRestart, "If an update stopped while writing to it, the mouse answers nothing until it is unplugged: "
                       "unplug it and plug it in again in update mode. The updater finds it again."},
    {PlugInAndRestart, "Plug it in again in update mode: the updater finds it again."},
    {MouseAwaitsReplug, "Waiting for the mouse to be unplugged and plugged in again in update mode."},

    {VerdictAvailable, "An update is available: the mouse runs version %1, this updater brings version %2."},
    {VerdictUpToDate, "The mouse is up to date: it runs version %1, the version this updater brings."},
    {VerdictNewer, "The mouse runs a newer version (%1) than the one this updater brings (%2)."},
    {ImageChecking, "Checking the image..."},
    {ImageGoodEmbedded, "Embedded image: version %1."},
    {ImageGoodFile, "%1: version %2."},
    {ImageRefusedEmbedded, "The updater's embedded image is damaged. Install the updater again."},
    {ImageDamaged, "The file %1 is damaged. Choose another file."},
    {ImageNotFirmware, "The file %1 is not firmware for this mouse. Choose another file."},
    {ImageUnreadable, "The file could not be read: %1. Choose another file."},
    {EmbeddedUnreadable, "The updater could not read its embedded image: %1."},
    {EmbeddedNotExported, "The updater could not read its embedded image. Install it again."},
    {DetailRecord, "%1, line %2: %3"},
    {DetailChecksum, "%1, line %2: the record's bytes give the checksum %3, the record says %4."},
    {DetailNoVersion, "%1, line 1: the header does not name a version as \"QVFW <version>\"."},
    {DetailVersion, "%1, line 1: the header's version \"%2\" is not a number above 0."},
    {DetailTooLarge, "%1 holds more than %2 bytes, the most the mouse takes."},
    {ConfirmReinstall, "The mouse already runs version %1. Write version %2 again?\r\n\r\nA reinstall cannot be "
                       "proven: the mouse reports the same version whether or not it took the image."},
    {ConfirmOlder, "Version %1 is older than the mouse's %2. Write the older version?"},
    {Declined, "Nothing was written: the mouse keeps version %1."},

    {DoNotUnplug, "Do not unplug the mouse or close the program until the update ends."},
    {StepProgress, "Step %1 of %2: %3."},
    {Bytes, "%1 of %2 bytes, chunk %3 of %4"},
    {PhasePreparing, "Preparing the update..."},
    {PhaseWriting, "Writing the firmware..."},
    {PhaseChecking, "Checking the new firmware..."},
    {PercentDone, "%1 %% done"},
    {PercentSecondsLeft, "%1 %% done, about %2 s left"},
    {PercentMinutesLeft, "%1 %% done, about %2 min left"},
    {StopQuestion, "Stop the update before the next chunk?\r\n\r\nThe chunk being sent is finished first. The "
                   "mouse keeps its old firmware, but once writing has begun, it answers nothing until it is unplugged "
                   "and plugged in again in update mode."},
    {Stopping, "Stopping before the next chunk..."},
    {Committing, "The mouse has been told to commit the image: the update waits for its new version before it "
                 "ends."},
    {ClipboardFailed, "The report could not be put on the clipboard."},

    {StepConnect, "connecting to the mouse"},
    {StepReadVersion, "reading the firmware version"},
    {StepQueryWriteable, "asking whether the mouse takes firmware writes"},
    {StepInitialise, "initialising the update"},
    {StepInitWrite, "initialising the write"},
    {StepWriteChunk, "writing the chunks"},
    {StepReadChunkAck, "reading the acknowledgements of the chunks"},
    {StepUpdate, "sending the update command"},
    {StepReadUpdateAck, "reading the acknowledgement of the update"},
    {StepReadNewVersion, "reading the new firmware version"},
    {StepCheckNewVersion, "checking the new firmware version"},

    {AtConnect, "connecting to the mouse"},
    {AtReadVersion, "reading the firmware version"},
    {AtQueryWriteable, "asking whether the mouse takes firmware writes"},
    {AtInitialise, "initialising the update"},
    {AtInitWrite, "initialising the write"},
    {AtWriteChunk, "writing chunk %1 of %2"},
    {AtReadChunkAck, "reading the acknowledgement of chunk %1 of %2"},
    {AtUpdate, "sending the update command"},
    {AtReadUpdateAck, "reading the acknowledgement of the update"},
    {AtReadNewVersion, "reading the new firmware version"},
    {AtCheckNewVersion, "checking the new firmware version"},

    {Updated, "Firmware updated: %1 \u2192 %2"},
    {UpdatedTo, "Firmware updated to %1."},
    {EndStopped, "The update was stopped."},
    {EndFailed, "The update failed."},
    {Unverified, "The image was written and every part acknowledged, but the mouse ran version %1 already: "
                 "whether it took the image cannot be proven."},
    {VersionChanged, "Nothing was written: the mouse now runs version %1. Press Update to write the image to it."},
    {FailedAt, "The update failed at step %1 of %2, %3."},
    {StoppedBefore, "Stopped before step %1 of %2, %3."},
    {StoppedDuringChunks, "Stopped during step %1 of %2, before chunk %3 of %4."},

    {WaitTimedOutReading, "The mouse did not answer within %1 s."},
    {WaitTimedOutWriting, "The mouse did not take the data within %1 s."},
    {DriverTimedOutReading, "The mouse did not answer within the driver's time limit."},
    {DriverTimedOutWriting, "The mouse did not take the data within the driver's time limit."},
    {Disconnected, "The mouse was disconnected."},
    {Damaged, "The data was damaged on the way."},
    {DeviceFailure, "The mouse or its driver reported a failure."},
    {Cancelled, "The transfer was cancelled."},
    {NoPipes, "The mouse's pipes were not found: its driver may be missing."},
    {AccessDenied, "Access to the mouse was denied."},
    {CountFailed, "The mice in update mode could not be counted."},
    {NoMouseConnected, "No mouse in update mode is connected."},
    {PipesNotOpened, "The mouse was found, but the connection to it could not be opened."},
    {NoVersion, "The mouse reported no firmware version."},
    {NoNewVersion, "The mouse reported no firmware version after the update."},
    {NotWriteable, "The mouse does not take firmware updates."},
    {WriteQueryFailed, "The mouse could not be asked whether it takes firmware updates."},
    {InitialisationFailed, "The start of the update could not be sent or was not answered."},
    {InitialisationRefused, "The mouse refused the start of the update (its answer was %1)."},
    {WriteInitFailed, "The start of the write could not be sent (%1 of %2 bytes went)."},
    {ChunkShort, "The mouse took only %1 of the chunk's %2 bytes."},
    {ChunkFailed, "The chunk of %1 bytes could not be written."},
    {AckShort, "The acknowledgement brought %1 of %2 bytes."},
    {AckEmpty, "The acknowledgement came empty."},
    {AckUnread, "The acknowledgement could not be read."},
    {UpdateCommandFailed, "The update command could not be sent (%1 of %2 bytes went)."},
    {VersionMismatch, "The mouse reports version %1; the image is version %2."},

    {SeveralMiceState, "Nothing was written. Unplug the other mice in update mode, or take them out of it, then "
                       "press Retry."},
    {NothingWritten, "Nothing was written: the mouse keeps its firmware."},
    {NothingWrittenVersion, "Nothing was written: the mouse keeps its firmware (version %1)."},
    {CheckAndRetry, "Check that it is plugged in and in update mode, then press Update to try again."},
    {RetryWhenReady, "Press Update to update it when you are ready."},
    {TakingDataState, "The mouse keeps its old firmware (version %1) but answers nothing until it is unplugged: "
                      "unplug it and plug it in again in update mode. The updater finds it again."},
    {KeepsOldFirmware, "The mouse keeps its old firmware (version %1)."},
    {NotCommittedState, "Every part of the image was sent, but the mouse was not told to commit it: it keeps its old "
                        "firmware (version %1). Press Update to update it again."},
    {MayHaveCommittedState, "The mouse may have committed version %1, or may still run version %2. Unplug it and "
                            "plug it in again in update mode: the updater then shows the version the mouse runs. If "
                            "that is not %1, update it again."},
    {KeptItsFirmwareState, "The mouse did not take the image and keeps the firmware it reports. Press Update to try "
                           "again; if it fails the same way, the image may not suit this mouse."},

    {NoFailure, "The library reported no failure."},
    {NoLibraryMessage, "The library recorded no message for this failure."},
    {LibraryMessage, "Library message: %1"},
};

static_assert(CompleteTable(kEnglishWords), "every id has its text, in the order of the ids");
