// The updater's progress on stderr: a bar redrawn in place on a terminal,
// plain lines (every tenth of the image) otherwise.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "programs/core/Procedure.h"

class ProgressReporter {
public:
    // columns: the terminal's width, for the bar.
    ProgressReporter(std::FILE* stream, bool terminal, int columns);
    void Step(UpdateStep step, unsigned chunks, size_t bytes);
    void Chunk(const UpdateProgress& progress);
    // Ends a bar that is still on its line, drawn at its latest state, so
    // that what follows starts on a line of its own.
    void Finish();
    double ElapsedSeconds() const;

private:
    void DrawBar(bool force);

    std::FILE* stream_;
    bool terminal_;
    int columns_;
    bool barOpen_ = false;
    bool drawn_ = true;  // the latest progress is on the screen
    int lastTenth_ = 0;
    UpdateProgress latest_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

// The bar's line for a terminal of `columns`: exactly columns - 1 characters
// (the last column would wrap on some terminals), so that a redraw after
// "\r" covers the whole of the previous one.
std::string ProgressBarLine(const UpdateProgress& progress, double elapsedSeconds, int columns);

// "1:05" for 65 seconds.
std::string FormatDuration(double seconds);
