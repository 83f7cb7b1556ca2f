#include "programs/quorvel-updater/LineBreaks.h"

#include <algorithm>
#include <string_view>

namespace {

bool In(wchar_t c, const wchar_t* set)
{
    return std::wstring_view(set).find(c) != std::wstring_view::npos;
}

// Ideographs, kana, full-width forms and CJK punctuation: a line may break
// on either side of one.
bool Wide(wchar_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool NoLineStart(wchar_t c)
{
    return In(c, L"\u3001\u3002\uFF0C\uFF0E\u30FB\uFF1A\uFF1B\uFF1F\uFF01\u309B\u309C\u30FD\u30FE\u309D\u309E"
                 L"\u3005\u30FC\uFF09\uFF3D\uFF5D\u300D\u300F\u3011\u3015\u3009\u300B\u3019\u3017\u301F"
                 L"\u2019\u201D\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E\u3095\u3096"
                 L"\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6"
                 L")]},.:;!?%");
}

bool NoLineEnd(wchar_t c)
{
    return In(c, L"\uFF08\uFF3B\uFF5B\u300C\u300E\u3010\u3014\u3008\u300A\u3018\u3016\u301D\u2018\u201C([{");
}

// Whether a line may end before `text[at]`.
bool BreakBefore(const std::wstring& text, size_t at)
{
    const wchar_t before = text[at - 1];
    const wchar_t after = text[at];
    if (before == L' ' || after == L' ') {
        return true;
    }
    if (NoLineStart(after) || NoLineEnd(before)) {
        return false;
    }
    return Wide(before) || Wide(after);
}

// The full stops and commas, which may hang.
bool Hangs(wchar_t c)
{
    return In(c, L"\u3001\u3002\uFF0C\uFF0E");
}

}  // namespace

std::vector<LineSpan> BreakLines(const std::wstring& paragraph, const std::vector<int>& ends, int width)
{
    const size_t size = std::min(paragraph.size(), ends.size());
    const auto left = [&ends](size_t at) { return at ? ends[at - 1] : 0; };
    std::vector<LineSpan> lines;
    size_t start = 0;
    while (start < size) {
        size_t fit = start;
        while (fit < size && ends[fit] - left(start) <= width) {
            ++fit;
        }
        if (fit == size) {
            lines.push_back({start, size});
            break;
        }
        size_t end = fit;
        if (fit > start && Hangs(paragraph[fit]) && (fit + 1 == size || !NoLineStart(paragraph[fit + 1]))) {
            end = fit + 1;
        } else {
            while (end > start && !BreakBefore(paragraph, end)) {
                --end;
            }
            // A word longer than the line is broken where it stops fitting,
            // as DT_EDITCONTROL breaks it.
            if (end == start) {
                end = std::max(fit, start + 1);
            }
        }
        size_t last = end;
        while (last > start && paragraph[last - 1] == L' ') {
            --last;
        }
        lines.push_back({start, last});
        start = end;
        while (start < size && paragraph[start] == L' ') {
            ++start;
        }
    }
    return lines;
}
