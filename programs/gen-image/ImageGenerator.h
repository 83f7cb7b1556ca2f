#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kDefaultImageSize = 260580;
inline constexpr std::string_view kDefaultImageVersion = "1.06";
// Keeps the image, which is built in memory, to a bounded size.
inline constexpr size_t kMaximumImageSize = 16u * 1024 * 1024;
inline constexpr uint32_t kImageStartAddress = 0x00008000;

struct ImageOptions
{
    size_t size = kDefaultImageSize;
    std::string version{kDefaultImageVersion};
};

struct GeneratedImage
{
    bool ok = false;
    std::string error;           // when !ok
    std::vector<uint8_t> bytes;  // when ok: exactly options.size bytes
};

// Builds the sample firmware image: an S0 header "QVFW <version>", S3 data
// records of pseudo-random bytes at consecutive addresses from
// kImageStartAddress, an S5 count record (S6 once the planned records outgrow
// its 16 bits) and an S7 termination record with the start address as entry.
// Records carry 32 bytes but the last one or two, which meet the size exactly.
// Every line, the last included, ends in a single LF. The bytes depend on the
// options only. Fails when the version is empty, longer than a header can hold
// or not printable ASCII, or when no layout has exactly the requested size.
GeneratedImage GenerateSampleImage(const ImageOptions& options);

// The smallest size from which every size up to kMaximumImageSize can be
// generated with this version. Some smaller sizes can be too.
size_t MinimumImageSize(std::string_view version);

struct GeneratorCommand
{
    bool ok = false;
    std::string error;  // when !ok
    std::string outputPath;
    ImageOptions options;
};

// Reads "OUTPUT [--size BYTES] [--version TEXT]", the options in any order;
// the program's name is not among the arguments.
GeneratorCommand ParseGeneratorCommand(std::span<const std::string_view> arguments);
