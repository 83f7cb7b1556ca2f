#include "programs/quorvel-update/Progress.h"

#include <algorithm>

#include "programs/quorvel-update/Words.h"

namespace {

// A redraw per chunk would flood a slow terminal; the eye needs no more.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kMinimumBar = 10;
constexpr int kMaximumBar = 50;
constexpr int kEchoAndLastColumn = 3;

}  // namespace

std::string FormatDuration(double seconds)
{
    const long total = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

std::string ProgressBarLine(const UpdateProgress& progress, double elapsedSeconds, int columns)
{
    const int width = columns > kEchoAndLastColumn ? columns - kEchoAndLastColumn : 1;
    const double fraction = progress.totalBytes ? double(progress.bytesSent) / double(progress.totalBytes) : 1.0;
    const double rate = elapsedSeconds > 0 ? progress.bytesSent / elapsedSeconds : 0.0;
    const double left = rate > 0 ? (progress.totalBytes - progress.bytesSent) / rate : 0.0;
    char percent[16];
    std::snprintf(percent, sizeof percent, " %3d%%", static_cast<int>(fraction * 100));
    char bytes[64];
    std::snprintf(bytes, sizeof bytes, "  %zu/%zu bytes", progress.bytesSent, progress.totalBytes);
    char speed[64];
    std::snprintf(speed, sizeof speed, "  %.1f KiB/s  %s left", rate / 1024, FormatDuration(left).c_str());

    // The bar gives way first, then the speed, then the byte counts.
    std::string tail = std::string(percent) + bytes + speed;
    for (const std::string& shorter : {std::string(percent) + bytes, std::string(percent)}) {
        if (width - 2 - static_cast<int>(tail.size()) >= kMinimumBar) {
            break;
        }
        tail = shorter;
    }
    const int bar = std::min(kMaximumBar, width - 2 - static_cast<int>(tail.size()));
    std::string line;
    if (bar > 0) {
        const int filled = static_cast<int>(fraction * bar);
        line = "[" + std::string(filled, '#') + std::string(bar - filled, '-') + "]";
    }
    line += tail;
    if (static_cast<int>(line.size()) > width) {
        line.resize(width);
    }
    return line + std::string(width - line.size(), ' ');
}

ProgressReporter::ProgressReporter(const MessageSink& sink, bool bar)
    : sink_(sink), bar_(bar && sink.columns), start_(std::chrono::steady_clock::now())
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
    WriteMessage(sink_, "step " + std::to_string(FactsOf(step).number) + ": ", text);
}

void ProgressReporter::Chunk(const UpdateProgress& progress)
{
    latest_ = progress;
    drawn_ = false;
    if (bar_) {
        DrawBar(progress.chunk == progress.chunks);
        return;
    }
    const int tenth = progress.totalBytes ? static_cast<int>(progress.bytesSent * 10 / progress.totalBytes) : 10;
    if (tenth > lastTenth_) {
        lastTenth_ = tenth;
        char line[96];
        std::snprintf(line, sizeof line, "%3d%%  %zu of %zu bytes, chunk %u of %u", tenth * 10, progress.bytesSent,
                      progress.totalBytes, progress.chunk, progress.chunks);
        WriteMessage(sink_, "progress: ", line);
    }
}

void ProgressReporter::DrawBar(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    if (!force && barOpen_ && now - lastDraw_ < kRedrawInterval) {
        return;
    }
    lastDraw_ = now;
    const int columns = sink_.columns();
    // A terminal made narrower keeps of the wider bar what fits it: blanked
    // first, so that the narrower bar leaves none of it beside it. (One that
    // rewraps its lines has moved the rest onto a line "\r" cannot reach.)
    if (barOpen_ && columns < drawnColumns_) {
        std::fprintf(sink_.stream, "\r%s", std::string(std::max(columns - 1, 1), ' ').c_str());
    }
    drawnColumns_ = columns;
    std::fprintf(sink_.stream, "\r%s", ProgressBarLine(latest_, ElapsedSeconds(), columns).c_str());
    std::fflush(sink_.stream);
    barOpen_ = true;
    drawn_ = true;
}

void ProgressReporter::Finish()
{
    if (!barOpen_) {
        return;
    }
    if (!drawn_) {
        DrawBar(true);
    }
    std::fputc('\n', sink_.stream);
    std::fflush(sink_.stream);
    barOpen_ = false;
}
