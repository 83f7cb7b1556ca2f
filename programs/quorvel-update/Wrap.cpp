#include "programs/quorvel-update/Wrap.h"

#include <algorithm>

namespace {

// One line of the text (no newline in it), begun with `lead`.
void WrapLine(std::string* out, const std::string& lead, const std::string& indent, const std::string& line,
              size_t columns)
{
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) {
        *out += lead + line + "\n";
        return;
    }
    std::string current = lead + line.substr(0, start);
    // A line that holds nothing but the lead takes the next word whatever its length.
    size_t bare = current.size();
    size_t at = start;
    // The spaces between two words stay as they were (a column of names),
    // unless a break takes their place.
    std::string gap;
    while (at < line.size()) {
        const size_t end = std::min(line.find(' ', at), line.size());
        const std::string word = line.substr(at, end - at);
        if (current.size() > bare && current.size() + gap.size() + word.size() > columns) {
            *out += current + "\n";
            current = indent;
            bare = current.size();
        }
        if (current.size() > bare) {
            current += gap;
        }
        current += word;
        at = line.find_first_not_of(' ', end);
        if (at == std::string::npos) {
            break;
        }
        gap = line.substr(end, at - end);
    }
    *out += current + "\n";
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
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!(end == std::string::npos && line.empty() && !first)) {
            WrapLine(&out, first ? prefix : indent, indent, line, width);
        }
        first = false;
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return out;
}
