#include "tests/updater/UpdaterTestSupport.h"

// The tool's documents hold no nested values and no numbers but integers:
// anything else fails the reading, and with it the test.
bool ParseFlatJson(const std::string& line, JsonObject* object)
{
    if (!ParseJsonObject(line, object)) {
        return false;
    }
    for (const auto& [key, value] : *object) {
        if (value.kind == JsonValue::Nested ||
            (value.kind == JsonValue::Number &&
             value.text.find_first_not_of("-0123456789") != std::string::npos)) {
            return false;
        }
    }
    return true;
}
