// packet_writer_test.cpp - a value written into a packed message field or
// kludge line stays on one line: every NUL, CR and line feed becomes a
// blank, wherever it stands, and every other byte is kept; checked against
// the byte-by-byte rule on a table of bytes, places and lengths.

#include "ftn/packet_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string OneLineByBytes(const std::string &text) {
    std::string out = text;
    for (char &c : out)
        if (c == '\0' || c == '\r' || c == '\n') c = ' ';
    return out;
}

TEST(PacketWriter, AppendOneLineBlanksLineEndsAnywhere) {
    const char kEnds[] = {'\0', '\r', '\n'};
    // Bytes that are kept: beside the line ends, the top bit and 0x01.
    const char kKept[] = {'a', ' ', '\x01', '\x0b', '\x80', '\xff', '\x0e'};
    for (size_t length : {0u, 1u, 7u, 15u, 16u, 17u, 31u, 32u, 33u, 71u, 200u}) {
        for (char kept : kKept) {
            std::string text(length, kept);
            for (size_t at = 0; at < length; at++) {
                for (char end : kEnds) {
                    std::string value = text;
                    value[at] = end;
                    if (at + 16 < length) value[at + 16] = kEnds[(at + 1) % 3];
                    if (at > 0) value[length - 1] = end;
                    SCOPED_TRACE(testing::Message() << "length " << length << ", kept byte "
                                                    << int{kept} << ", end " << int{end}
                                                    << " at " << at);
                    std::string out = "\x01KEY: ";
                    qv::AppendOneLine(out, value);
                    EXPECT_EQ("\x01KEY: " + OneLineByBytes(value), out);
                }
            }
            std::string out;
            qv::AppendOneLine(out, text);
            EXPECT_EQ(OneLineByBytes(text), out);
        }
    }
}

}  // namespace
