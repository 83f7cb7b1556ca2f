// The updater's progress on stderr: a bar redrawn in place on a terminal,
// plain lines (every tenth of the image) otherwise.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "programs/core/Procedure.h"
#include "programs/quorvel-update/Wrap.h"

class ProgressReporter {
public:
    // A sink with a width is a terminal: the bar, redrawn at the width it
    // has at each redraw, unless !bar (the trace of every call is written
    // between the chunks, and the bar would be cut by it).
    ProgressReporter(const MessageSink& sink, bool bar);
    void Step(UpdateStep step, unsigned chunks, size_t bytes);
    void Chunk(const UpdateProgress& progress);
    // Ends a bar that is still on its line, drawn at its latest state, so
    // that what follows starts on a line of its own.
    void Finish();
    // The bar is on its line, which a message written now ends first.
    bool HoldsTheLine() const { return barOpen_; }
    double ElapsedSeconds() const;

private:
    void DrawBar(bool force);

    MessageSink sink_;
    bool bar_;
    bool barOpen_ = false;
    bool drawn_ = true;  // the latest progress is on the screen
    int lastTenth_ = 0;
    int drawnColumns_ = 0;  // the width of the latest draw
    UpdateProgress latest_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

// The bar's line for a terminal of `columns`: exactly columns - 3 characters,
// so that a redraw after "\r" covers the whole of the previous one. The
// last column would wrap on some terminals, and the two before it take the
// terminal's echo of a Ctrl-C ("^C"), which it writes where the cursor is:
// after the bar, on its line, rather than over it or on a line of its own.
std::string ProgressBarLine(const UpdateProgress& progress, double elapsedSeconds, int columns);

// "1:05" for 65 seconds.
std::string FormatDuration(double seconds);
