/*
 * Turns the way a run ended into what scripts can read: a stable key, an exit status, and the
 * opening fields of a JSON document. JsonHead derives "ok" and "error" from the same ErrorCode, so
 * the two cannot disagree. The caller adds its own fields to the JsonLine it gets back.
 */
#include "programs/core/Outcome.h"

#include <cstdio>

#include "programs/core/QuorvelApi.h"

const char* ErrorKey(ErrorCode code)
{
    switch (code) {
    case ErrorCode::None: return "";
    case ErrorCode::BadArguments: return "bad-arguments";
    case ErrorCode::ImageRefused: return "image-refused";
    case ErrorCode::SameVersion: return "same-version";
    case ErrorCode::OlderVersion: return "older-version";
    case ErrorCode::NoMouse: return "no-mouse";
    case ErrorCode::SeveralMice: return "several-mice";
    case ErrorCode::ConnectFailed: return "connect-failed";
    case ErrorCode::Timeout: return "timeout";
    case ErrorCode::TransferFailed: return "transfer-failed";
    case ErrorCode::Refused: return "refused";
    case ErrorCode::VersionMismatch: return "version-mismatch";
    case ErrorCode::Unverified: return "unverified";
    case ErrorCode::Interrupted: return "interrupted";
    case ErrorCode::IoError: return "io-error";
    case ErrorCode::Exists: return "exists";
    case ErrorCode::LibraryMissing: return "library-missing";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so that a
    // compiler can warn when a new code lacks its key.
    return "?";
}

int ExitStatusOf(ErrorCode code)
{
    switch (code) {
    case ErrorCode::None:
        return kExitSuccess;
    case ErrorCode::BadArguments:
        return kExitUsage;
    case ErrorCode::ImageRefused:
    case ErrorCode::SameVersion:
    case ErrorCode::OlderVersion:
        return kExitImageRefused;
    case ErrorCode::Unverified:
        return kExitUnverified;
    case ErrorCode::Interrupted:
        return kExitInterrupted;
    // Everything without a status of its own, such as NoMouse or Timeout, gives 1, and so would a
    // newly added code. The statuses 129 and 143 never come from here, as Interrupted does not say
    // which signal it was.
    default:
        return kExitFailed;
    }
}

JsonLine JsonHead(const char* command, ErrorCode error, const std::string& message)
{
    JsonLine json;
    json.Add("schema", int64_t{1});
    // A null command must not reach Add, which would make a std::string from it.
    command ? json.Add("command", command) : json.AddNull("command");
    json.Add("ok", error == ErrorCode::None);
    error == ErrorCode::None ? json.AddNull("error") : json.Add("error", ErrorKey(error));
    message.empty() ? json.AddNull("message") : json.Add("message", message);
    json.Add("toolVersion", QUORVEL_PROJECT_VERSION).AddOrNull("libraryVersion", LibraryVersion());
    json.Add("time", UtcTimeText(std::chrono::system_clock::now()));
    return json;
}

std::string UtcTimeText(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    // Rounds down rather than towards zero, so that times before 1970 also fall into the right
    // second and day.
    const auto second = floor<seconds>(time);
    const auto day = floor<days>(second);
    const year_month_day date{day};
    // What is left since midnight: 74460 seconds become 20:41:00.
    const hh_mm_ss clock{second - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}
