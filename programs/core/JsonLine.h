// One JSON object on one line, fields in the order they are added.
#pragma once

#include <cstdint>
#include <string>

class JsonLine {
public:
    JsonLine& Add(const std::string& key, const std::string& value);
    JsonLine& Add(const std::string& key, const char* value);
    JsonLine& Add(const std::string& key, int64_t value);
    JsonLine& Add(const std::string& key, bool value);
    JsonLine& AddNull(const std::string& key);
    // null for an empty text
    JsonLine& AddOrNull(const std::string& key, const std::string& value);
    std::string Text() const;  // with no line end

private:
    void Key(const std::string& key);
    std::string body_;
};

std::string JsonQuote(const std::string& text);
