// number_text_test.cpp - the number writers against printf with the
// formats they stand in for, over the edges of each range.

#include "common/number_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// What printf writes, with the format given as a literal so it is checked.
#define PRINTF(...)                                   \
    ([&] {                                            \
        char buf[64];                                 \
        std::snprintf(buf, sizeof buf, __VA_ARGS__); \
        return std::string(buf);                      \
    }())

TEST(NumberText, DecimalAsPrintf) {
    for (uint64_t v : {0ull, 7ull, 10ull, 99ull, 65535ull, 4294967295ull, 18446744073709551615ull}) {
        SCOPED_TRACE(v);
        std::string out = "x";
        qv::AppendDecimal(out, v);
        EXPECT_EQ("x" + PRINTF("%llu", static_cast<unsigned long long>(v)), out);
    }
}

TEST(NumberText, ZeroPaddedAsPrintf) {
    struct Case {
        long value;
        int width;
    };
    for (Case c : {Case{0, 2}, {5, 2}, {42, 2}, {123, 2}, {-5, 2}, {-5, 4}, {-12345, 4}, {2024, 4},
                   {99999, 4}, {7, 0}, {LONG_MIN, 4}, {LONG_MAX, 2}}) {
        SCOPED_TRACE(std::to_string(c.value) + " width " + std::to_string(c.width));
        std::string out = "x";
        qv::AppendZeroPadded(out, c.value, static_cast<size_t>(c.width));
        EXPECT_EQ("x" + PRINTF("%0*ld", c.width, c.value), out);
    }
}

TEST(NumberText, Hex8AsPrintf) {
    for (uint32_t v : {0u, 0xAu, 0x1234ABCDu, 0xFFFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(v);
        std::string out;
        qv::AppendHex8(out, v);
        EXPECT_EQ(PRINTF("%08lX", static_cast<unsigned long>(v)), out);
    }
}

}  // namespace
