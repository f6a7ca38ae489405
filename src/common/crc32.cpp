// crc32.cpp - table-driven CRC-32, one table lookup per byte.

#include "common/crc32.h"

#include <array>

namespace qv {

// Computes a CRC-32 one byte at a time from a table built at compile time, so the table is ready
// before any code runs.
static constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        // Bits leave at the low end. Entry 128 shifts down to 1 in seven steps, and the eighth
        // makes it 0xEDB88320.
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

static constexpr std::array<uint32_t, 256> kTable = MakeTable();

uint32_t Crc32(const void *data, size_t size) {
    const auto *p = static_cast<const unsigned char *>(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; i++) crc = kTable[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace qv
