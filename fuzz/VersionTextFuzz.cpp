// ConvertVersionText on any 160 bytes, against the C library: the span that the
// documented grammar accepts, found by a regular expression, converted by
// strtod_l in the "C" locale. The two must give the same double, bit for bit.
//
// The text lies in a heap block of exactly its size, and everything after its
// first zero byte is poisoned, so AddressSanitizer stops any read beyond the
// end or beyond the terminator.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <regex>
#include <string>

#include "commands/VersionText.h"

namespace {

// The size of the device's version reply.
constexpr size_t kMaxText = 160;

// White space as isspace in the "C" locale, an optional sign, digits with an
// optional full stop and fraction (at least one digit in all), an optional
// exponent that counts only with digits.
const std::regex& Grammar()
{
    static const std::regex grammar(
        "^[ \\t\\n\\v\\f\\r]*([+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?)",
        std::regex::ECMAScript | std::regex::optimize);
    return grammar;
}

double Reference(const uint8_t* text, size_t size)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    const size_t end = std::find(text, text + size, 0) - text;
    const std::string visible(reinterpret_cast<const char*>(text), end);
    std::smatch match;
    if (!std::regex_search(visible, match, Grammar(), std::regex_constants::match_continuous)) {
        return 0.0;
    }
    const std::string number = match[1].str();
    return strtod_l(number.c_str(), nullptr, c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size = std::min(size, kMaxText);
    std::unique_ptr<uint8_t[]> text(new uint8_t[size ? size : 1]);
    if (size) {
        std::memcpy(text.get(), data, size);
    }
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(text.get(), 0, size));
    const size_t readable = zero ? static_cast<size_t>(zero - text.get()) + 1 : size;
    ASAN_POISON_MEMORY_REGION(text.get() + readable, size - readable);

    const double got = ConvertVersionText(text.get(), size);

    ASAN_UNPOISON_MEMORY_REGION(text.get() + readable, size - readable);
    const double expected = Reference(text.get(), size);
    if (std::memcmp(&got, &expected, sizeof got) != 0) {
        std::fprintf(stderr, "ConvertVersionText gave %.17g (%a), strtod in the C locale %.17g (%a)\n",
                     got, got, expected, expected);
        std::abort();
    }
    return 0;
}
