// A person's file replaced by the new one written beside it, on Windows,
// with a backup name in the same folder, so that whatever ReplaceFileW
// leaves behind, the file as it was is at its own name or the error says
// where it is, and the new image is never deleted once the old one is gone.
// The system's calls come in a table: the real ones on Windows, a fake of
// each documented outcome in the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Each call answers 0 or a Windows error code. Paths are UTF-8.
struct ReplaceCalls {
    // ReplaceFileW(replaced, replacement, backup).
    std::function<uint32_t(const std::string& replaced, const std::string& replacement, const std::string& backup)>
        replace;
    // A rename onto a name that must be free.
    std::function<uint32_t(const std::string& from, const std::string& to)> move;
    std::function<uint32_t(const std::string& path)> remove;
    // Whether anything is at the path; where that cannot be told, true.
    std::function<bool(const std::string& path)> exists;
    // The system's words for an error code.
    std::function<std::string(uint32_t error)> errorText;
};

struct ReplaceOutcome {
    uint32_t error = 0;  // 0: the new file is at the path
    std::string text;    // the reason, and where the files are when either is not where it was
};

ReplaceOutcome ReplaceWithBackup(const std::string& path, const std::string& replacement, const std::string& backup,
                                 const ReplaceCalls& calls);

// ReplaceFileW's own codes (winerror.h).
constexpr uint32_t kErrorUnableToRemoveReplaced = 1175;
constexpr uint32_t kErrorUnableToMoveReplacement = 1176;
constexpr uint32_t kErrorUnableToMoveReplacement2 = 1177;
