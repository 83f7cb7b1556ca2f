// What the updater's scenarios, console and window alike, ask of the device
// model: a mouse that runs an older firmware, and what it holds afterwards.
#pragma once

#include <string>

#include "tests/common/JsonObject.h"
#include "tests/wine/sim/Harness.h"

namespace qvwine {

constexpr size_t kChunk = 3072;
constexpr const char* kOldVersion = "1.05";
// As a model's version: the version of the image under test.
constexpr const char* kImageVersion = "{image}";

DeviceSetup Mouse(ModelQuirks quirks = {});
// The first device's model state; a failure when there is none.
const ModelState* Model(const Outcome& o, Checker& c);
// The version the image's header record names ("QVFW 1.06" in S0).
std::string ImageVersion(const fs::path& image);
// One key of a JSON document as it is written: a string in quotes, null,
// anything else bare; "absent" when the document lacks it.
std::string Shown(const JsonObject& doc, const std::string& key);
// Nothing of the image was taken: the version the mouse had, no commit.
void Untouched(Checker& c, const ModelState& m, const std::string& version);

}  // namespace qvwine
