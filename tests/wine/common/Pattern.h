// The data bytes a test write carries, made the same way by the Windows test
// host that sends them and by the simulator that checks them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvwine {

// The high byte of the index takes part, so that a chunk shifted by 256
// bytes does not look like the original.
inline uint8_t PatternByte(uint32_t seed, size_t index)
{
    return static_cast<uint8_t>(index * 7u + (index >> 8) * 3u + seed * 29u + 1u);
}

}  // namespace qvwine
