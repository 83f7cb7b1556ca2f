// Where Japanese and Chinese text breaks into lines. Those languages break
// between any two characters, but no line begins with closing punctuation,
// a small kana or the prolonged sound mark, and none ends with an opening
// bracket. DrawText keeps the first rule by taking the character before a
// full stop that does not fit along to the next line, which then begins
// "す。"; here the full stop or comma hangs past the line instead, as
// Japanese and Chinese typesetting lets it. Spaces and Latin words break as
// DrawText breaks them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct LineSpan {
    size_t begin;
    size_t end;  // the spaces at a break belong to no line
};

// `ends[i]`: where character i of `paragraph` ends, the paragraph laid out
// on one line (GetTextExtentExPoint's partial extents); `width`: the line's,
// which a hanging full stop or comma may pass by its own width.
std::vector<LineSpan> BreakLines(const std::wstring& paragraph, const std::vector<int>& ends, int width);
