// Messages as a terminal shows them: broken between words to its width.
#pragma once

#include <string>

// The text of one message, "<prefix><text>", in lines of at most `columns`
// characters: broken at spaces only (a word longer than a line stands
// alone), the prefix on the first line and `indent` on every other.
// A newline in the text starts a line of its own, whose leading spaces stay.
// Ends with a newline.
std::string WrapMessage(const std::string& prefix, const std::string& text, int columns,
                        const std::string& indent = "  ");
