// crc32.h - the standard CRC-32 (reflected IEEE 802.3 polynomial, initial
// value all ones, final complement), as zlib computes it.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv {

uint32_t Crc32(const void *data, size_t size);
inline uint32_t Crc32(std::string_view text) { return Crc32(text.data(), text.size()); }

}  // namespace qv
