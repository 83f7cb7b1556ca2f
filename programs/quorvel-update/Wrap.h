// Messages as a terminal shows them: broken between words to its width.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// The text of one message, "<prefix><text>", in lines of at most `columns`
// characters: broken at spaces only, the prefix on the first line and
// `indent` on every other. A word longer than a line stands alone on one.
// A command to copy, written in the text in single quotes ('sudo udevadm
// trigger': quoted, with a space inside), stands on a line of its own,
// whole, without its quotes, indented two more. A newline in the text starts
// a line of its own, whose leading spaces stay; such a line of a table
// ("  name   what it does") continues under its second column.
// Ends with a newline.
std::string WrapMessage(const std::string& prefix, const std::string& text, int columns,
                        const std::string& indent = "  ");

// Where messages go: a stream and, when it is a terminal, its width, asked
// again for every message (the terminal may have been resized).
struct MessageSink {
    std::FILE* stream = stderr;
    std::function<int()> columns;  // empty: not a terminal
};

// The one way a message reaches standard error: on a terminal wrapped to
// its width; elsewhere "<prefix><text>" on one line, for logs and grep.
void WriteMessage(const MessageSink& sink, const std::string& prefix, const std::string& text);
// The lines WriteMessage writes, for a message written later by other means.
std::string MessageLines(const MessageSink& sink, const std::string& prefix, const std::string& text);
