/*
 * Builds a JSON object as text: Key puts the comma and the quoted name into body_, each Add
 * appends its value there, and Text puts the braces around the result.
 */
#include "programs/core/JsonLine.h"

#include <cstdio>

std::string JsonQuote(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);  // UTF-8 passes as it is
            }
        }
    }
    return out + "\"";
}

void JsonLine::Key(const std::string& key)
{
    // Only the first field goes without a comma. Names are not compared, so one added twice
    // appears twice.
    body_ += body_.empty() ? "" : ",";
    body_ += JsonQuote(key) + ":";
}

JsonLine& JsonLine::Add(const std::string& key, const std::string& value)
{
    Key(key);
    body_ += JsonQuote(value);
    return *this;
}

JsonLine& JsonLine::Add(const std::string& key, const char* value)
{
    // Without this overload a string literal would go to the bool one, as a pointer converts to
    // bool before it converts to std::string.
    return Add(key, std::string(value));
}

JsonLine& JsonLine::Add(const std::string& key, int64_t value)
{
    Key(key);
    body_ += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::Add(const std::string& key, bool value)
{
    Key(key);
    body_ += value ? "true" : "false";
    return *this;
}

JsonLine& JsonLine::AddNull(const std::string& key)
{
    Key(key);
    body_ += "null";
    return *this;
}

JsonLine& JsonLine::AddOrNull(const std::string& key, const std::string& value)
{
    return value.empty() ? AddNull(key) : Add(key, value);
}

std::string JsonLine::Text() const
{
    return "{" + body_ + "}";
}
