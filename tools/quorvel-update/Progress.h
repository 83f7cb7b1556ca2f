// The updater's progress on stderr: a bar redrawn in place on a terminal,
// plain lines (every tenth of the image) otherwise.
#pragma once

#include <chrono>
#include <cstdio>

#include "tools/quorvel-update/Procedure.h"

class ProgressReporter {
public:
    ProgressReporter(std::FILE* stream, bool terminal);
    void Step(UpdateStep step, unsigned chunks, size_t bytes);
    void Chunk(const UpdateProgress& progress);
    // Ends a bar that is still on its line, so that what follows starts afresh.
    void Finish();
    double ElapsedSeconds() const;

private:
    void DrawBar(const UpdateProgress& progress, bool force);

    std::FILE* stream_;
    bool terminal_;
    bool barOpen_ = false;
    int lastTenth_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

// "1:05" for 65 seconds.
std::string FormatDuration(double seconds);
