// Every text the window shows, UTF-8, by id: whole sentences whose numbers,
// versions and names come as positional arguments %1 to %9, so that a
// language may put them where it needs; "%%" is a percent sign. Only the
// window's own words: it names no command or option of the console tool. One
// table per language: English's written as the source (words/English.cpp),
// the others made from their catalogues (po/); a text a catalogue does not
// translate yet is said in English.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

enum class WindowText {
    // The window's frame, its labels and its dialogs
    Title,
    MouseLabel,
    RetryButton,
    ImageLabel,
    ChooseButton,
    EmbeddedButton,
    DriverButton,
    UpdateButton,
    DetailsButton,
    DetailsLabel,  // not shown: the name screen readers give the details box
    CopyButton,
    CloseButton,
    ChooseTitle,
    ImageFilesFilter,
    AllFilesFilter,
    Usage,
    NoWorker,

    // The mouse
    Searching,
    MouseReady,
    MouseNotWriteable,
    NoMouse,
    DriverAdviceWow64,
    DriverAdvice,
    SeveralMice,
    LibraryNotLoaded,
    LibraryNoExport,
    MouseUnread,
    PressRetry,
    ReplugAndRestart,
    PlugInAndRestart,
    MouseAwaitsReplug,

    // The image
    VerdictAvailable,
    VerdictUpToDate,
    VerdictNewer,
    ImageChecking,
    ImageGoodEmbedded,
    ImageGoodFile,
    ImageRefusedEmbedded,
    ImageDamaged,
    ImageNotFirmware,
    ImageUnreadable,
    EmbeddedUnreadable,
    EmbeddedNotExported,
    // Behind Details: what is wrong with a refused file
    DetailRecord,
    DetailChecksum,
    DetailNoVersion,
    DetailVersion,
    DetailTooLarge,
    ConfirmReinstall,
    ConfirmOlder,
    Declined,

    // During the update
    DoNotUnplug,
    StepProgress,
    Bytes,
    PhasePreparing,
    PhaseWriting,
    PhaseChecking,
    PercentDone,
    PercentSecondsLeft,
    PercentMinutesLeft,
    StopQuestion,
    Stopping,
    Committing,
    ClipboardFailed,

    // The steps, as the progress names them (%1 of %2 is the step number)
    StepConnect,
    StepReadVersion,
    StepQueryWriteable,
    StepInitialise,
    StepInitWrite,
    StepWriteChunk,
    StepReadChunkAck,
    StepUpdate,
    StepReadUpdateAck,
    StepReadNewVersion,
    StepCheckNewVersion,

    // Where an update ended: %1 of %2 is the chunk
    AtConnect,
    AtReadVersion,
    AtQueryWriteable,
    AtInitialise,
    AtInitWrite,
    AtWriteChunk,
    AtReadChunkAck,
    AtUpdate,
    AtReadUpdateAck,
    AtReadNewVersion,
    AtCheckNewVersion,

    // How it ended: %1 of %2 is the step, %3 where in it
    Updated,
    UpdatedTo,
    EndStopped,
    EndFailed,
    Unverified,
    VersionChanged,
    FailedAt,
    StoppedBefore,
    StoppedDuringChunks,

    // What went wrong
    WaitTimedOutReading,
    WaitTimedOutWriting,
    DriverTimedOutReading,
    DriverTimedOutWriting,
    Disconnected,
    Damaged,
    DeviceFailure,
    Cancelled,
    NoPipes,
    AccessDenied,
    CountFailed,
    NoMouseConnected,
    PipesNotOpened,
    NoVersion,
    NoNewVersion,
    NotWriteable,
    WriteQueryFailed,
    InitialisationFailed,
    InitialisationRefused,
    WriteInitFailed,
    ChunkShort,
    ChunkFailed,
    AckShort,
    AckEmpty,
    AckUnread,
    UpdateCommandFailed,
    VersionMismatch,

    // What the mouse holds now, and what to do
    SeveralMiceState,
    NothingWritten,
    NothingWrittenVersion,
    CheckAndRetry,
    RetryWhenReady,
    TakingDataState,
    KeepsOldFirmware,
    NotCommittedState,
    MayHaveCommittedState,
    KeptItsFirmwareState,

    // Behind the Details button
    NoFailure,
    NoLibraryMessage,
    LibraryMessage,

    // How numbers are written (NumberIn, DecimalIn)
    DecimalSign,
    DigitGroupSeparator,
    DigitGroupFrom,

    Count
};

// enum class WindowLanguage: English, then one for each catalogue that the
// build knows (programs/quorvel-updater/CMakeLists.txt), then Count.
#include "programs/quorvel-updater/WindowLanguages.h"

// The first of these UI language names (BCP 47 as Windows lists them, most
// preferred first) that the window has a translation for: "de-AT" is German,
// "zh-CN" and "zh-Hans" Simplified Chinese, "zh-TW" none; English when none has.
WindowLanguage LanguageFor(const std::vector<std::string>& names);
// The language of Say and Template on the calling thread from now on; each
// thread starts in English. The report's English is said with SayIn.
void SpeakLanguage(WindowLanguage language);
WindowLanguage SpokenLanguage();

// The text of `id` in the thread's language with its placeholders filled.
std::string Say(WindowText id, std::initializer_list<std::string> arguments = {});
// The same in `language`, whatever the thread speaks.
std::string SayIn(WindowLanguage language, WindowText id, std::initializer_list<std::string> arguments = {});
// A text that agrees with a number, in the plural form that `count` takes.
std::string SayCounted(WindowText id, unsigned long long count, std::initializer_list<std::string> arguments);
std::string SayCountedIn(WindowLanguage language, WindowText id, unsigned long long count,
                         std::initializer_list<std::string> arguments);
// The text as written, placeholders and all: its first form.
const char* Template(WindowText id);
const char* Template(WindowText id, WindowLanguage language);
// Each of the language's plural forms of the text; a text that takes no
// plural has one. English's where the catalogue does not translate it yet.
std::vector<const char*> Forms(WindowText id, WindowLanguage language);
bool Translated(WindowText id, WindowLanguage language);
// The language's code as its catalogue is named: "de", "zh_CN".
const char* LanguageCode(WindowLanguage language);

// 260580 as "260,580" (English), "260.580" (German): the language's digit
// group separator between groups of three, from five digits on.
std::string NumberIn(WindowLanguage language, unsigned long long value);
// 1.5 as "1.5" (English), "1,5" (German): `decimals` digits after the
// language's decimal sign.
std::string DecimalIn(WindowLanguage language, double value, int decimals);
