#pragma once

#include <cstddef>
#include <cstdint>

// The reflected CRC-32 of the update procedure (polynomial 0xEDB88320,
// initial value and final XOR 0xFFFFFFFF).
uint32_t Crc32(const uint8_t* data, size_t size);
