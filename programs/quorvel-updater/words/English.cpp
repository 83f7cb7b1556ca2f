#include "programs/quorvel-updater/words/WordTable.h"

using enum WindowText;

// The source of the translations, from which the catalogues' template is
// made: the comment lines right above an entry are its note for translators;
// a comment block followed by a blank line is the note of the entries after
// it. Each placeholder of an entry is described in its note. Access keys
// ("&") are the buttons'; the statics take no focus. A text that agrees with
// a number has two forms, singular then plural.
constexpr WordEntry kEnglishWords[kWordCount] = {
    // The window's frame, its labels, its buttons (each "&" marks the button's
    // access key, unique among the window's buttons) and its dialogs.

    // The window's title bar; the program's name, left as it is.
    {Title, "Quorvel Updater"},
    {MouseLabel, "Mouse:"},
    {RetryButton, "&Retry"},
    {ImageLabel, "Firmware image:"},
    {ChooseButton, "C&hoose file..."},
    {EmbeddedButton, "Use the &embedded image"},
    {DriverButton, "Dri&ver installation..."},
    {UpdateButton, "&Update"},
    {DetailsButton, "&Details"},
    // Not shown: the name screen readers give the details box.
    {DetailsLabel, "Details of the update:"},
    {CopyButton, "C&opy report"},
    {CloseButton, "&Close"},
    // The title of the file dialog that Choose file opens.
    {ChooseTitle, "Choose a firmware image"},
    // A file type in the file dialog; keep "(*.s19)".
    {ImageFilesFilter, "Firmware images (*.s19)"},
    // A file type in the file dialog; keep "(*.*)".
    {AllFilesFilter, "All files (*.*)"},
    // A message box for a wrong command line; the command and IMAGE.s19 stay as they are.
    {Usage, "Usage: quorvel-updater [IMAGE.s19]\r\n\r\nIMAGE: the firmware image to write; without it, the image "
            "that comes with the updater."},
    {NoWorker, "The updater could not start its worker thread."},

    // The row beside "Mouse:", which says what the updater found.

    {Searching, "Searching for the mouse..."},
    // %1: the mouse's firmware version, as 1.05.
    {MouseReady, "Firmware version %1. The mouse takes firmware updates."},
    // %1: the mouse's firmware version, as 1.05. "Retry" is the button of that name.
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
    // %1: how many mice were found (2 or more), the number the plural form agrees with.
    {SeveralMice, "%1 mouse in update mode was found. Leave only the one to update: unplug the others or take "
                  "them out of update mode, then press Retry.",
                  "%1 mice in update mode were found. Leave only the one to update: unplug the others or take "
                  "them out of update mode, then press Retry."},
    // %1: the path of the library file; %2: the system's reason, without its full stop.
    {LibraryNotLoaded, "The updater is incomplete: cannot load %1: %2. Install it again."},
    // %1: the name of the missing function, as WriteFirmware.
    {LibraryNoExport, "The updater is incomplete: Quorvel.dll has no export %1. Install it again."},
    {MouseUnread, "The mouse was found but could not be read."},
    {PressRetry, "Press Retry to try again."},
    // The window watches the mouse go and come back, and reaches it afresh.
    {ReplugAndRestart, "If an update stopped while writing to it, the mouse answers nothing until it is unplugged: "
                       "unplug it and plug it in again in update mode. The updater finds it again."},
    {PlugInAndRestart, "Plug it in again in update mode: the updater finds it again."},
    {MouseAwaitsReplug, "Waiting for the mouse to be unplugged and plugged in again in update mode."},

    // The row beside "Firmware image:" and the status line under it: the
    // image, and how its version compares with the mouse's. Versions are
    // written as the image's header names them (1.06), whatever the language.

    // %1: the mouse's version; %2: the image's.
    {VerdictAvailable, "An update is available: the mouse runs version %1, this updater brings version %2."},
    // %1: the version of both.
    {VerdictUpToDate, "The mouse is up to date: it runs version %1, the version this updater brings."},
    // %1: the mouse's version; %2: the image's.
    {VerdictNewer, "The mouse runs a newer version (%1) than the one this updater brings (%2)."},
    {ImageChecking, "Checking the image..."},
    // %1: the version of the image that comes with the updater.
    {ImageGoodEmbedded, "Embedded image: version %1."},
    // %1: the chosen file's name; %2: its version.
    {ImageGoodFile, "%1: version %2."},
    {ImageRefusedEmbedded, "The updater's embedded image is damaged. Install the updater again."},
    // %1: the file's name.
    {ImageDamaged, "The file %1 is damaged. Choose another file."},
    // %1: the file's name.
    {ImageNotFirmware, "The file %1 is not firmware for this mouse. Choose another file."},
    // %1: the system's reason, without its full stop.
    {ImageUnreadable, "The file could not be read: %1. Choose another file."},
    // %1: the system's reason, without its full stop.
    {EmbeddedUnreadable, "The updater could not read its embedded image: %1."},
    {EmbeddedNotExported, "The updater could not read its embedded image. Install it again."},
    // Behind Details for a refused file. %1: the file's path; %2: the line number; %3: what is wrong, in English.
    {DetailRecord, "%1, line %2: %3"},
    // Behind Details for a refused file. %1: the file's path; %2: the line number; %3 and %4: two checksums, as
    // 0x0E.
    {DetailChecksum, "%1, line %2: the record's bytes give the checksum %3, the record says %4."},
    // Behind Details for a refused file. %1: the file's path; "QVFW <version>" stays as it is.
    {DetailNoVersion, "%1, line 1: the header does not name a version as \"QVFW <version>\"."},
    // Behind Details for a refused file. %1: the file's path; %2: what the header has instead of a version.
    {DetailVersion, "%1, line 1: the header's version \"%2\" is not a number above 0."},
    // Behind Details for a refused file. %1: the file's path; %2: the largest image in bytes, the number the plural
    // form agrees with.
    {DetailTooLarge, "%1 holds more than %2 byte, the most the mouse takes.",
                     "%1 holds more than %2 bytes, the most the mouse takes."},
    // A question before the update. %1: the mouse's version; %2: the image's, the same.
    {ConfirmReinstall, "The mouse already runs version %1. Write version %2 again?\r\n\r\nA reinstall cannot be "
                       "proven: the mouse reports the same version whether or not it took the image."},
    // A question before the update. %1: the image's version; %2: the mouse's.
    {ConfirmOlder, "Version %1 is older than the mouse's %2. Write the older version?"},
    // %1: the mouse's version.
    {Declined, "Nothing was written: the mouse keeps version %1."},

    // The status line and progress bar while the update runs.

    {DoNotUnplug, "Do not unplug the mouse or close the program until the update ends."},
    // %1: the step's number; %2: how many steps there are (8); %3: the step, one of the texts named Step....
    {StepProgress, "Step %1 of %2: %3."},
    // Behind Details and beside the progress bar. %1: the bytes sent; %2: the image's bytes, the number the plural
    // form agrees with; %3: the chunk's number; %4: how many chunks there are.
    {Bytes, "%1 of %2 byte, chunk %3 of %4", "%1 of %2 bytes, chunk %3 of %4"},
    {PhasePreparing, "Preparing the update..."},
    {PhaseWriting, "Writing the firmware..."},
    {PhaseChecking, "Checking the new firmware..."},
    // %1: a whole percentage; "%%" is the percent sign.
    {PercentDone, "%1 %% done"},
    // %1: a whole percentage; "%%" is the percent sign; %2: whole seconds, after which "s" is the unit's symbol.
    {PercentSecondsLeft, "%1 %% done, about %2 s left"},
    // %1: a whole percentage; "%%" is the percent sign; %2: whole minutes, after which "min" is the unit's symbol.
    {PercentMinutesLeft, "%1 %% done, about %2 min left"},
    // Asked when the window is closed during the update.
    {StopQuestion, "Stop the update before the next chunk?\r\n\r\nThe chunk being sent is finished first. The "
                   "mouse keeps its old firmware, but once writing has begun, it answers nothing until it is unplugged "
                   "and plugged in again in update mode."},
    {Stopping, "Stopping before the next chunk..."},
    {Committing, "The mouse has been told to commit the image: the update waits for its new version before it "
                 "ends."},
    {ClipboardFailed, "The report could not be put on the clipboard."},

    // The steps, as "Step %1 of %2: %3." names them in %3 (lower case, no
    // full stop, where the language has cases).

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

    // Where an update ended, as %3 of "The update failed at step %1 of %2, %3."
    // and of "Stopped before step %1 of %2, %3.".

    {AtConnect, "connecting to the mouse"},
    {AtReadVersion, "reading the firmware version"},
    {AtQueryWriteable, "asking whether the mouse takes firmware writes"},
    {AtInitialise, "initialising the update"},
    {AtInitWrite, "initialising the write"},
    // %1: the chunk's number; %2: how many chunks there are.
    {AtWriteChunk, "writing chunk %1 of %2"},
    // %1: the chunk's number; %2: how many chunks there are.
    {AtReadChunkAck, "reading the acknowledgement of chunk %1 of %2"},
    {AtUpdate, "sending the update command"},
    {AtReadUpdateAck, "reading the acknowledgement of the update"},
    {AtReadNewVersion, "reading the new firmware version"},
    {AtCheckNewVersion, "checking the new firmware version"},

    // The status line once the update ended, and behind Details.

    // Behind Details. %1: the old version; %2: the new one.
    {Updated, "Firmware updated: %1 \u2192 %2"},
    // %1: the new version.
    {UpdatedTo, "Firmware updated to %1."},
    {EndStopped, "The update was stopped."},
    {EndFailed, "The update failed."},
    // %1: the version the mouse ran before and runs now.
    {Unverified, "The image was written and every part acknowledged, but the mouse ran version %1 already: "
                 "whether it took the image cannot be proven."},
    // %1: the mouse's version now. "Update" is the button of that name.
    {VersionChanged, "Nothing was written: the mouse now runs version %1. Press Update to write the image to it."},
    // %1: the step's number; %2: how many steps there are; %3: where, one of the texts named At....
    {FailedAt, "The update failed at step %1 of %2, %3."},
    // %1: the step's number; %2: how many steps there are; %3: where, one of the texts named At....
    {StoppedBefore, "Stopped before step %1 of %2, %3."},
    // %1: the step's number; %2: how many steps there are; %3: the chunk's number; %4: how many chunks there are.
    {StoppedDuringChunks, "Stopped during step %1 of %2, before chunk %3 of %4."},

    // What went wrong: a sentence behind Details after the step's, or in the
    // row beside "Mouse:".

    // %1: seconds, as 2 or 1.5, after which "s" is the unit's symbol.
    {WaitTimedOutReading, "The mouse did not answer within %1 s."},
    // %1: seconds, as 2 or 1.5, after which "s" is the unit's symbol.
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
    // %1: the number the mouse answered with.
    {InitialisationRefused, "The mouse refused the start of the update (its answer was %1)."},
    // %1: the bytes that went; %2: the bytes to send, the number the plural form agrees with.
    {WriteInitFailed, "The start of the write could not be sent (%1 of %2 byte went).",
                      "The start of the write could not be sent (%1 of %2 bytes went)."},
    // %1: the bytes the mouse took; %2: the chunk's bytes, the number the plural form agrees with.
    {ChunkShort, "The mouse took only %1 of the chunk's %2 byte.", "The mouse took only %1 of the chunk's %2 bytes."},
    // %1: the chunk's bytes, the number the plural form agrees with.
    {ChunkFailed, "The chunk of %1 byte could not be written.", "The chunk of %1 bytes could not be written."},
    // %1: the bytes received; %2: the bytes expected, the number the plural form agrees with.
    {AckShort, "The acknowledgement brought %1 of %2 byte.", "The acknowledgement brought %1 of %2 bytes."},
    {AckEmpty, "The acknowledgement came empty."},
    {AckUnread, "The acknowledgement could not be read."},
    // %1: the bytes that went; %2: the bytes to send, the number the plural form agrees with.
    {UpdateCommandFailed, "The update command could not be sent (%1 of %2 byte went).",
                          "The update command could not be sent (%1 of %2 bytes went)."},
    // %1: the version the mouse reports; %2: the image's.
    {VersionMismatch, "The mouse reports version %1; the image is version %2."},

    // What the mouse holds now and what to do: the status line's second line.

    {SeveralMiceState, "Nothing was written. Unplug the other mice in update mode, or take them out of it, then "
                       "press Retry."},
    {NothingWritten, "Nothing was written: the mouse keeps its firmware."},
    // %1: the mouse's version.
    {NothingWrittenVersion, "Nothing was written: the mouse keeps its firmware (version %1)."},
    {CheckAndRetry, "Check that it is plugged in and in update mode, then press Update to try again."},
    {RetryWhenReady, "Press Update to update it when you are ready."},
    // %1: the mouse's version.
    {TakingDataState, "The mouse keeps its old firmware (version %1) but answers nothing until it is unplugged: "
                      "unplug it and plug it in again in update mode. The updater finds it again."},
    // %1: the mouse's version.
    {KeepsOldFirmware, "The mouse keeps its old firmware (version %1)."},
    // %1: the mouse's version. "Update" is the button of that name.
    {NotCommittedState, "Every part of the image was sent, but the mouse was not told to commit it: it keeps its old "
                        "firmware (version %1). Press Update to update it again."},
    // %1: the image's version; %2: the version the mouse ran before.
    {MayHaveCommittedState, "The mouse may have committed version %1, or may still run version %2. Unplug it and "
                            "plug it in again in update mode: the updater then shows the version the mouse runs. If "
                            "that is not %1, update it again."},
    {KeptItsFirmwareState, "The mouse did not take the image and keeps the firmware it reports. Press Update to try "
                           "again; if it fails the same way, the image may not suit this mouse."},

    // The last line behind Details.

    {NoFailure, "The library reported no failure."},
    {NoLibraryMessage, "The library recorded no message for this failure."},
    // %1: the library's message, in English, as "WritePipe failed with error 996: ...".
    {LibraryMessage, "Library message: %1"},

    // How the window writes numbers: seconds as 1.5 and counts of bytes as
    // 6,144 and 260,580. Not texts of their own: write the language's signs.

    // The decimal sign: "." in English, "," in German.
    {DecimalSign, "."},
    // Between groups of three digits: "," in English, "." in German, a
    // no-break space in French.
    {DigitGroupSeparator, ","},
    // The fewest digits a number has for its digits to be grouped: "4" in
    // English (6,144), "5" in Spanish, which writes 6144 but 260.580.
    {DigitGroupFrom, "4"},
};

// The array's declared size alone does not prove the table whole: too many rows fail to compile,
// but with too few the last ones are filled with empty entries and no error. A row left out in the
// middle would also move the later ones up. Without the row for Stopping, for example, Committing
// would take its place, and Say(WindowText::Stopping) would tell the person that the mouse has
// been told to commit the image. Checking here turns such a slip into a build error instead of a
// wrong sentence on the screen.
static_assert(CompleteTable(kEnglishWords), "every id has its text, in the order of the ids");

extern const WordCatalogue kEnglishCatalogue = {"en", 2, [](unsigned long long n) { return n != 1 ? 1ul : 0ul; },
                                                kEnglishWords};
