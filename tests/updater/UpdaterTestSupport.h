// Helpers of the updater's tests: images, the linked exports, a reader for
// the tool's JSON line.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/posix/sim/Sim.h"
#include "programs/core/FirmwareImage.h"
#include "programs/core/QuorvelApi.h"
#include "programs/gen-image/ImageGenerator.h"
#include "srecord/SRecord.h"
#include "tests/common/JsonObject.h"

// Five chunks, the last one short: enough for faults aimed at chunk 2.
constexpr size_t kTestImageSize = 4 * 3072 + 700;

inline std::vector<uint8_t> SampleImageBytes(size_t size = kTestImageSize, const std::string& version = "1.06")
{
    ImageOptions options;
    options.size = size;
    options.version = version;
    const GeneratedImage generated = GenerateSampleImage(options);
    EXPECT_TRUE(generated.ok) << generated.error;
    return generated.bytes;
}

inline FirmwareImage SampleImage(size_t size = kTestImageSize, const std::string& version = "1.06")
{
    const ImageCheck check = CheckImage("sample.s19", SampleImageBytes(size, version));
    EXPECT_TRUE(check.ok) << "defect " << static_cast<int>(check.fault.defect) << " on line " << check.fault.line;
    return check.image;
}

inline std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

inline std::vector<uint8_t> AsBytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::string Record(int type, uint32_t address, const std::vector<uint8_t>& data = {})
{
    return FormatSRecord(type, address, data);
}

inline QuorvelApi LinkedApi()
{
    QuorvelApi api;
    LibraryLoad load;
    EXPECT_TRUE(LoadQuorvelApi(&api, &load));
    return api;
}

// A flat JSON object as the tool prints it (see JsonObject.h); false for
// anything else.
bool ParseFlatJson(const std::string& line, JsonObject* object);

// Everything written to a FILE*, for running the tool in-process.
class CapturedStream {
public:
    CapturedStream() : file_(std::tmpfile()) {}
    ~CapturedStream() { std::fclose(file_); }
    std::FILE* File() const { return file_; }
    std::string Text() const
    {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        for (int c; (c = std::fgetc(file_)) != EOF;) {
            text += static_cast<char>(c);
        }
        return text;
    }

private:
    std::FILE* file_;
};
