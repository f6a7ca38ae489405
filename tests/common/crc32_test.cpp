// crc32_test.cpp - known answers of the CRC-32.

#include "common/crc32.h"

#include <gtest/gtest.h>

TEST(Crc32, KnownAnswers) {
    EXPECT_EQ(0xCBF43926u, qv::Crc32("123456789"));
    EXPECT_EQ(0x00000000u, qv::Crc32(""));
    EXPECT_EQ(0x414FA339u, qv::Crc32("The quick brown fox jumps over the lazy dog"));
}
