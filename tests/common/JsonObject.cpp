/*
 * Parses one JSON object in a single forward pass, with a cursor into the text shared by all the
 * reading steps. The top level reads keys and values in turn, and the value's first characters
 * decide how it is read. Nested objects and arrays are stepped over and kept as raw text instead
 * of being parsed into members. A step that fails returns false, which ends the whole parse
 * without moving the cursor back.
 */
#include "tests/common/JsonObject.h"

#include <cstdlib>

namespace {

class JsonReader {
public:
    explicit JsonReader(const std::string& text) : text_(text) {}

        bool Document(JsonObject* object)
    {
        Space();
        if (!Take('{')) {
            return false;
        }
        Space();
        if (!Take('}')) {
            do {
                std::string key;
                JsonValue value;
                Space();
                // The comma operator skips white space before the colon is tested. emplace refuses
                // a key already present, so {"a":1,"a":2} fails at the second member.
                if (!String(&key) || (Space(), !Take(':')) || !Value(&value) ||
                    !object->emplace(key, value).second) {
                    return false;
                }
                Space();
            } while (Take(','));
            if (!Take('}')) {
                return false;
            }
        }
        Space();
        return at_ == text_.size();
    }

private:
    void Space()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\t')) {
            ++at_;
        }
    }
    bool Take(char c)
    {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool Word(const std::string& word)
    {
        // at_ is at most the text's size, so compare cannot throw; a remainder shorter than the
        // word simply differs.
        if (text_.compare(at_, word.size(), word) != 0) {
            return false;
        }
        at_ += word.size();
        return true;
    }
    // Shifts bind tighter than |. For 0xE9 the second branch gives 0xC0 | 3 = 0xC3, then 0x80 |
    // 0x29 = 0xA9.
    static void Utf8(unsigned code, std::string* out)
    {
        if (code < 0x80) {
            *out += static_cast<char>(code);
        } else if (code < 0x800) {
            *out += static_cast<char>(0xC0 | code >> 6);
            *out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            *out += static_cast<char>(0xE0 | code >> 12);
            *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    bool String(std::string* out)
    {
        if (!Take('"')) {
            return false;
        }
        while (at_ < text_.size() && text_[at_] != '"') {
            const char c = text_[at_++];
            // The cast keeps UTF-8 bytes from 0x80 up, negative where char is signed, from
            // counting as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (at_ >= text_.size()) {
                return false;
            }
            const char e = text_[at_++];
            switch (e) {
            case '"': case '\\': case '/': *out += e; break;
            case 'b': *out += '\b'; break;
            case 'f': *out += '\f'; break;
            case 'n': *out += '\n'; break;
            case 'r': *out += '\r'; break;
            case 't': *out += '\t'; break;
            case 'u': {
                if (at_ + 4 > text_.size()) {
                    return false;
                }
                char* end = nullptr;
                const std::string hex = text_.substr(at_, 4);
                const unsigned long code = std::strtoul(hex.c_str(), &end, 16);
                // strtoul stops at the first character it cannot use: "00g1" ends after two and is
                // refused.
                if (end != hex.c_str() + 4) {
                    return false;
                }
                Utf8(static_cast<unsigned>(code), out);
                at_ += 4;
                break;
            }
            default: return false;
            }
        }
        // The loop also ends when the text runs out; Take then fails, which rejects an
        // unterminated string.
        return Take('"');
    }
    // An object or array, skipped whole with its strings.
    bool Skip()
    {
        int depth = 0;
        do {
            if (at_ >= text_.size()) {
                return false;
            }
            const char c = text_[at_];
            if (c == '"') {
                std::string ignored;
                if (!String(&ignored)) {
                    return false;
                }
                // Jumps to the depth test, which holds because Value calls Skip on an opening
                // bracket. Reading strings through String keeps their brackets out of the count:
                // [1,"]"] goes to depth 1 and back to 0 at the last bracket.
                continue;
            }
            depth += (c == '{' || c == '[') - (c == '}' || c == ']');
            ++at_;
        } while (depth > 0);
        return true;
    }
    bool Value(JsonValue* value)
    {
        Space();
        const size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '"') {
            value->kind = JsonValue::String;
            return String(&value->text);
        }
        if (at_ < text_.size() && (text_[at_] == '{' || text_[at_] == '[')) {
            value->kind = JsonValue::Nested;
            const bool ok = Skip();
            value->text = text_.substr(start, at_ - start);
            return ok;
        }
        if (Word("true") || Word("false")) {
            value->kind = JsonValue::Bool;
            value->text = text_.substr(start, at_ - start);
            return true;
        }
        if (Word("null")) {
            value->kind = JsonValue::Null;
            return true;
        }
        // Gathers characters greedily and leaves the grammar to strtod: "1-2" is taken whole, but
        // strtod stops after the 1, so it is refused. An unknown word gathers nothing or a partial
        // run, and the empty case is refused below.
        while (at_ < text_.size() && std::string("+-.0123456789eE").find(text_[at_]) != std::string::npos) {
            ++at_;
        }
        value->kind = JsonValue::Number;
        value->text = text_.substr(start, at_ - start);
        char* end = nullptr;
        std::strtod(value->text.c_str(), &end);
        return !value->text.empty() && end == value->text.c_str() + value->text.size();
    }

    // Held by reference, so the text must outlive the reader.
    const std::string& text_;
    size_t at_ = 0;
};

}  // namespace

// Members read before a failure stay in the object, and entries it already holds count as
// duplicates, so pass an empty one.
bool ParseJsonObject(const std::string& text, JsonObject* object)
{
    return JsonReader(text).Document(object);
}
