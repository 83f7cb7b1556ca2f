/*
 * Command-line front end of the image generator: parses the arguments, builds the whole image in
 * memory and only then writes it, so a bad request leaves an existing output file alone. It exits
 * with 2 for a wrong command line and 1 when generating or writing fails.
 */
#include <cstdio>
#include <string_view>
#include <vector>

#include "programs/gen-image/ImageGenerator.h"

namespace {

constexpr const char* kUsage = "usage: qv-gen-image OUTPUT [--size BYTES] [--version TEXT]\n";

bool WriteImage(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closed even after a short write, and checked too, because buffered bytes may reach the disk
    // only here and fail then.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(path.c_str());  // a short image must not pass for a complete one
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Skips the program name, unless argc is 0 and there is none to skip.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const GeneratorCommand command = ParseGeneratorCommand(arguments);
    if (!command.ok) {
        std::fprintf(stderr, "qv-gen-image: %s\n%s", command.error.c_str(), kUsage);
        return 2;
    }
    const GeneratedImage image = GenerateSampleImage(command.options);
    if (!image.ok) {
        std::fprintf(stderr, "qv-gen-image: %s\n", image.error.c_str());
        return 1;
    }
    if (!WriteImage(command.outputPath, image.bytes)) {
        std::fprintf(stderr, "qv-gen-image: cannot write %s\n", command.outputPath.c_str());
        return 1;
    }
    return 0;
}
