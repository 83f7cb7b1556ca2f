#include "tests/updater/UpdaterTestSupport.h"

namespace {

class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    bool Object(JsonObject* object)
    {
        Space();
        if (!Take('{')) {
            return false;
        }
        Space();
        if (Take('}')) {
            return End();
        }
        do {
            std::string key;
            JsonValue value;
            Space();
            if (!String(&key) || (Space(), !Take(':')) || !Value(&value)) {
                return false;
            }
            if (!object->emplace(key, value).second) {
                return false;  // a key twice
            }
            Space();
        } while (Take(','));
        return Take('}') && End();
    }

private:
    bool End()
    {
        Space();
        return at_ == text_.size();
    }
    void Space()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r')) {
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
    bool Word(const char* word)
    {
        const std::string w(word);
        if (text_.compare(at_, w.size(), w) == 0) {
            at_ += w.size();
            return true;
        }
        return false;
    }
    bool String(std::string* out)
    {
        if (!Take('"')) {
            return false;
        }
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c == '\\') {
                if (at_ >= text_.size()) {
                    return false;
                }
                const char e = text_[at_++];
                switch (e) {
                case '"': c = '"'; break;
                case '\\': c = '\\'; break;
                case '/': c = '/'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case 'u':
                    if (at_ + 4 > text_.size()) {
                        return false;
                    }
                    c = static_cast<char>(std::stoi(text_.substr(at_, 4), nullptr, 16));
                    at_ += 4;
                    break;
                default:
                    return false;
                }
            }
            *out += c;
        }
        return Take('"');
    }
    bool Value(JsonValue* value)
    {
        Space();
        if (at_ < text_.size() && text_[at_] == '"') {
            value->kind = JsonValue::String;
            return String(&value->text);
        }
        if (Word("true") || Word("false")) {
            value->kind = JsonValue::Bool;
            value->text = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u' ? "true" : "false";
            return true;
        }
        if (Word("null")) {
            value->kind = JsonValue::Null;
            return true;
        }
        const size_t start = at_;
        Take('-');
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            ++at_;
        }
        value->kind = JsonValue::Number;
        value->text = text_.substr(start, at_ - start);
        return at_ > start && value->text != "-";
    }

    const std::string& text_;
    size_t at_ = 0;
};

}  // namespace

bool ParseFlatJson(const std::string& line, JsonObject* object)
{
    return Reader(line).Object(object);
}
