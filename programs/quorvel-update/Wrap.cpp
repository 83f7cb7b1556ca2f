#include "programs/quorvel-update/Wrap.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t npos = std::string::npos;

// A quote at `at` that closes a quoted span: after a character of it, and
// before the end, a space, or one mark of punctuation that ends the word.
bool ClosesQuote(const std::string& line, size_t at)
{
    if (line[at - 1] == ' ') {
        return false;
    }
    size_t after = at + 1;
    if (after < line.size() && std::strchr(",;:.", line[after])) {
        ++after;
    }
    return after == line.size() || line[after] == ' ';
}

// The closing quote of a command to copy that opens at `at`: a quoted span
// with a space inside ('quorvel-update info'); npos for anything else, a
// quoted word included.
size_t CommandEnd(const std::string& line, size_t at)
{
    if (line[at] != '\'') {
        return npos;
    }
    for (size_t close = line.find('\'', at + 1); close != npos; close = line.find('\'', close + 1)) {
        if (close > at + 1 && ClosesQuote(line, close)) {
            return line.find(' ', at) < close ? close : npos;
        }
    }
    return npos;
}

// A line of a table, "  name   what it does": the column where its second
// column starts; npos for any other line.
size_t SecondColumn(const std::string& line)
{
    const size_t name = line.find_first_not_of(' ');
    if (name == 0 || name == npos) {
        return npos;
    }
    const size_t gap = line.find("  ", name);
    if (gap == npos || line.find(' ', name) != gap) {
        return npos;
    }
    return line.find_first_not_of(' ', gap);
}

std::string TrimmedRight(const std::string& text)
{
    const size_t end = text.find_last_not_of(' ');
    return end == npos ? std::string() : text.substr(0, end + 1);
}

// One line of the text (no newline in it), begun with `lead`.
void WrapLine(std::string* out, const std::string& lead, const std::string& indent, const std::string& line,
              size_t columns)
{
    const size_t start = line.find_first_not_of(' ');
    if (start == npos) {
        *out += lead + line + "\n";
        return;
    }
    // A table's line continues under its second column, where that leaves
    // room for the text.
    std::string hang = indent;
    if (const size_t column = SecondColumn(line); column != npos && lead.size() + column <= columns / 2) {
        hang = std::string(lead.size() + column, ' ');
    }
    std::string current = lead + line.substr(0, start);
    size_t bare = current.size();
    size_t at = start;
    // The spaces between two words stay as they were (a column of names),
    // unless a break takes their place.
    std::string gap;
    while (at < line.size()) {
        if (const size_t close = CommandEnd(line, at); close != npos) {
            // Alone on its line, so that it is copied whole and nothing else
            // with it; the punctuation that followed it goes with the quotes.
            if (!TrimmedRight(current).empty()) {
                *out += TrimmedRight(current) + "\n";
            }
            *out += hang + "  " + line.substr(at + 1, close - at - 1) + "\n";
            current = hang;
            bare = current.size();
            gap.clear();
            at = close + 1 < line.size() && line[close + 1] != ' ' ? close + 2 : close + 1;
            at = line.find_first_not_of(' ', std::min(at, line.size()));
            if (at == npos) {
                break;
            }
            continue;
        }
        const size_t end = std::min(line.find(' ', at), line.size());
        const std::string word = line.substr(at, end - at);
        // A word too long for the line it would end goes to the next; one too
        // long for any stands alone there, not behind the prefix.
        const bool tooLong = current.size() + gap.size() + word.size() > columns;
        if (tooLong && (current.size() > bare || !TrimmedRight(current).empty())) {
            *out += TrimmedRight(current) + "\n";
            current = hang;
            bare = current.size();
        }
        if (current.size() > bare) {
            current += gap;
        }
        current += word;
        at = line.find_first_not_of(' ', end);
        if (at == npos) {
            break;
        }
        gap = line.substr(end, at - end);
    }
    if (current.size() > bare) {
        *out += current + "\n";
    }
}

}  // namespace

std::string WrapMessage(const std::string& prefix, const std::string& text, int columns, const std::string& indent)
{
    // A terminal too narrow for the prefix still gets a word a line.
    const size_t width = std::max(columns > 0 ? static_cast<size_t>(columns) : 0, prefix.size() + 1);
    std::string out;
    size_t at = 0;
    bool first = true;
    while (true) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == npos ? npos : end - at);
        if (!(end == npos && line.empty() && !first)) {
            WrapLine(&out, first ? prefix : indent, indent, line, width);
        }
        first = false;
        if (end == npos) {
            break;
        }
        at = end + 1;
    }
    return out;
}

std::string MessageLines(const MessageSink& sink, const std::string& prefix, const std::string& text)
{
    if (sink.columns) {
        return WrapMessage(prefix, text, sink.columns());
    }
    const size_t end = text.find_last_not_of('\n');
    return prefix + text.substr(0, end == npos ? 0 : end + 1) + "\n";
}

void WriteMessage(const MessageSink& sink, const std::string& prefix, const std::string& text)
{
    std::fputs(MessageLines(sink, prefix, text).c_str(), sink.stream);
    std::fflush(sink.stream);
}
