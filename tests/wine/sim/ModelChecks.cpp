/*
 * Sets up the one simulated mouse that the updater's scenarios run against and judges what it
 * holds afterwards. Mouse() goes into a scenario before the run; after it, a check fetches the
 * state with Model(), whose null result is already recorded as a failure and must not be
 * dereferenced, and can pass it to Untouched(). ImageVersion() supplies the version to expect.
 */
#include "tests/wine/sim/ModelChecks.h"

#include <cstdlib>

namespace qvwine {

DeviceSetup Mouse(ModelQuirks quirks)
{
    DeviceSetup d;
    d.model = true;
    d.modelVersion = kOldVersion;
    d.quirks = quirks;
    return d;
}

const ModelState* Model(const Outcome& o, Checker& c)
{
    if (o.devices.empty() || !o.devices[0].model) {
        c.Fail("no model state");
        return nullptr;
    }
    return &*o.devices[0].model;
}

std::string ImageVersion(const fs::path& image)
{
    const Bytes file = ReadFileBytes(image);
    const std::string text(file.begin(), file.end());
    if (text.rfind("S0", 0) != 0 || text.size() < 8) {
        return {};
    }
    const size_t count = std::strtoul(text.substr(2, 2).c_str(), nullptr, 16);
    std::string header;
    // The count covers a 2-byte address, the data and a checksum byte.
    for (size_t i = 0; i + 3 < count && 8 + 2 * i + 2 <= text.size(); ++i) {
        // The data starts at character 8, behind S0, two count digits and four address digits.
        // "QVFW 1.06" has the count 0C, so i runs from 0 to 8.
        header += static_cast<char>(std::strtoul(text.substr(8 + 2 * i, 2).c_str(), nullptr, 16));
    }
    return header.rfind("QVFW ", 0) == 0 ? header.substr(5) : std::string();
}

std::string Shown(const JsonObject& doc, const std::string& key)
{
    const auto it = doc.find(key);
    if (it == doc.end()) {
        return "absent";
    }
    switch (it->second.kind) {
    case JsonValue::String: return "\"" + it->second.text + "\"";
    case JsonValue::Null: return "null";
    default: return it->second.text;
    }
}

void Untouched(Checker& c, const ModelState& m, const std::string& version)
{
    c.Eq("model commits", m.commits, 0);
    c.Eq("model version", m.version, version);
    c.Eq("model image size", static_cast<long long>(m.image.size()), 0);
}

}  // namespace qvwine
