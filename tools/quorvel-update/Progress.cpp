/*
 * Shows an update's progress on a stream, either as one bar redrawn in place or as plain lines.
 * Step prints a line as a step begins, and Chunk follows the acknowledged bytes. Both share
 * barOpen_, which says that the cursor still stands on the bar's line; Finish must end that line
 * before other text is printed.
 */
#include "tools/quorvel-update/Progress.h"

#include <string>

namespace {

constexpr int kBarWidth = 30;
// A redraw per chunk would flood a slow terminal; the eye needs no more.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

// Rounds to the nearest second, so 59.6 gives "1:00"; negative input gives "0:00". Minutes run on
// past an hour: 3661 gives "61:01".
std::string FormatDuration(double seconds)
{
    const long total = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// The clock starts here, so the rate shown also counts the time spent before the first chunk.
ProgressReporter::ProgressReporter(std::FILE* stream, bool terminal)
    : stream_(stream), terminal_(terminal), start_(std::chrono::steady_clock::now())
{
}

double ProgressReporter::ElapsedSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ProgressReporter::Step(UpdateStep step, unsigned chunks, size_t bytes)
{
    if (step == UpdateStep::ReadChunkAck) {
        return;  // part of the chunk loop that the bar shows
    }
    Finish();
    std::string text = StepDescription(step);
    if (step == UpdateStep::WriteChunk) {
        text = "sending " + std::to_string(bytes) + " bytes in " + std::to_string(chunks) + " chunks";
    }
    std::fprintf(stream_, "step %d: %s\n", StepNumber(step), text.c_str());
}

void ProgressReporter::Chunk(const UpdateProgress& progress)
{
    if (terminal_) {
        // The last chunk is drawn regardless of the redraw interval, so the bar does not stop
        // short of 100%.
        DrawBar(progress, progress.chunk == progress.chunks);
        return;
    }
    // Whole tenths, rounded down: 3072 of 7000 bytes give 4, printed as 40%. Tenths that a large
    // chunk jumps over are not printed later.
    const int tenth = progress.totalBytes ? static_cast<int>(progress.bytesSent * 10 / progress.totalBytes) : 10;
    if (tenth > lastTenth_) {
        lastTenth_ = tenth;
        std::fprintf(stream_, "progress: %3d%%  %zu of %zu bytes, chunk %u of %u\n", tenth * 10,
                     progress.bytesSent, progress.totalBytes, progress.chunk, progress.chunks);
    }
}

void ProgressReporter::DrawBar(const UpdateProgress& progress, bool force)
{
    const auto now = std::chrono::steady_clock::now();
    // With no bar open the first draw is immediate, as lastDraw_ has nothing to say yet.
    if (!force && barOpen_ && now - lastDraw_ < kRedrawInterval) {
        return;
    }
    lastDraw_ = now;
    const double fraction = progress.totalBytes ? double(progress.bytesSent) / double(progress.totalBytes) : 1.0;
    // Relies on bytesSent not exceeding totalBytes; otherwise the count of dashes below would go
    // negative.
    const int filled = static_cast<int>(fraction * kBarWidth);
    const double elapsed = ElapsedSeconds();
    const double rate = elapsed > 0 ? progress.bytesSent / elapsed : 0.0;
    const double left = rate > 0 ? (progress.totalBytes - progress.bytesSent) / rate : 0.0;
    std::fprintf(stream_, "\r[%s%s] %3d%%  %zu/%zu bytes  %.1f KiB/s  %s left ",
                 std::string(filled, '#').c_str(), std::string(kBarWidth - filled, '-').c_str(),
                 static_cast<int>(fraction * 100), progress.bytesSent, progress.totalBytes,
                 rate / 1024, FormatDuration(left).c_str());
    // The line has no newline, so without the flush it could sit in the buffer.
    std::fflush(stream_);
    barOpen_ = true;
}

void ProgressReporter::Finish()
{
    if (barOpen_) {
        std::fputc('\n', stream_);
        barOpen_ = false;
    }
}
