// One JSON object as the updater prints it, read back by the tests: the value
// of each key kept as text (strings unescaped, anything else as written,
// nested values whole).
#pragma once

#include <map>
#include <string>

struct JsonValue {
    enum Kind { String, Number, Bool, Null, Nested } kind = Null;
    std::string text;
};
using JsonObject = std::map<std::string, JsonValue>;

// True when the text is exactly one object, with white space around it at
// most and no key twice.
bool ParseJsonObject(const std::string& text, JsonObject* object);
