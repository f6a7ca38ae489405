// byte_scan_test.cpp - the line-end marks and the watching copy against
// byte-by-byte answers, for every length around the word sizes.

#include "common/byte_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Bytes of `length` with the byte `special` at every `every`-th place.
std::string Bytes(size_t length, size_t every, char special) {
    std::string s;
    for (size_t i = 0; i < length; i++) s += (i % every == every - 1) ? special : 'a' + i % 26;
    return s;
}

TEST(ByteScan, MarkBytesMarksExactlyTheLineEnds) {
    for (size_t length = 0; length <= 200; length++) {
        for (size_t every : {1, 2, 7, 63, 64, 65, 1000}) {
            SCOPED_TRACE(testing::Message() << length << " every " << every);
            std::string bytes = Bytes(length, every, '\n');
            std::vector<uint64_t> marks((length + 63) / 64 + 1, ~uint64_t{0});
            qv::MarkBytes(bytes.data(), length, '\n', marks.data());
            for (size_t i = 0; i < (length + 63) / 64 * 64; i++) {
                bool marked = (marks[i / 64] >> (i % 64)) & 1;
                ASSERT_EQ(i < length && bytes[i] == '\n', marked) << "at " << i;
            }
            EXPECT_EQ(~uint64_t{0}, marks.back()) << "wrote past its words";
        }
    }
}

TEST(ByteScan, CopyFindsNulAndSohAnywhere) {
    for (size_t length = 0; length <= 70; length++) {
        std::string clean = Bytes(length, 1000, 'x');
        std::string to(length + 1, '#');
        EXPECT_FALSE(qv::CopyFindingNulOrSoh(to.data(), clean.data(), length)) << length;
        EXPECT_EQ(clean + "#", to) << "copied wrongly or past the end";
        for (size_t at = 0; at < length; at++) {
            for (char bad : {'\0', '\x01'}) {
                std::string bytes = clean;
                bytes[at] = bad;
                EXPECT_TRUE(qv::CopyFindingNulOrSoh(to.data(), bytes.data(), length))
                    << length << " at " << at;
            }
            // 0x02 and 0xFF are ordinary bytes.
            std::string bytes = clean;
            bytes[at] = '\x02';
            if (at + 1 < length) bytes[at + 1] = '\xff';
            EXPECT_FALSE(qv::CopyFindingNulOrSoh(to.data(), bytes.data(), length));
        }
    }
}

// The clean stretch against its definition, on random mixes of letters and
// every kind of header white space, for lengths around the block size.
TEST(ByteScan, CleanWordsLengthStopsAtTheFirstWhiteSpaceToSqueeze) {
    const char kAlphabet[] = {'a', 'b', ' ', ' ', '\t', '\r', '\n', '\v', '\f', 'z'};
    uint32_t seed = 7;
    for (int round = 0; round < 20000; round++) {
        seed = seed * 1103515245u + 12345u;
        size_t length = seed >> 26;  // 0 to 63
        std::string text;
        for (size_t i = 0; i < length; i++) {
            seed = seed * 1103515245u + 12345u;
            // Mostly letters, so that long clean stretches occur.
            text += (seed >> 28) < 10 ? 'w' : kAlphabet[(seed >> 16) % sizeof kAlphabet];
        }
        size_t want = 0;
        while (want < length) {
            bool white = qv::IsAsciiSpace(text[want]);
            if (white && (text[want] != ' ' || want + 1 == length ||
                          qv::IsAsciiSpace(text[want + 1])))
                break;
            want++;
        }
        ASSERT_EQ(want, qv::CleanWordsLength(text.data(), length)) << testing::PrintToString(text);
    }
}

}  // namespace

// The line-end search, the printable tests and the search for a line break
// of the export against plain loops, on random bytes and at every length
// and offset around the blocks.
TEST(ByteScan, FindCrOrNulAndNonPrintableMatchPlainLoops) {
    uint64_t seed = 12345;
    auto next = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>(seed >> 33);
    };
    for (int round = 0; round < 2000; round++) {
        size_t n = next() % 80;
        std::string bytes(n, 'a');
        for (char &c : bytes) {
            unsigned pick = next() % 100;
            c = pick < 2   ? '\r'
                : pick < 3 ? '\n'
                : pick < 5 ? '\0'
                : pick < 9 ? static_cast<char>(next() & 0xFF)
                           : static_cast<char>(0x20 + next() % 0x5F);
        }
        size_t plainEnd = n;
        for (size_t i = 0; i < n; i++)
            if (bytes[i] == '\r' || bytes[i] == '\0') {
                plainEnd = i;
                break;
            }
        size_t plainEndOrLf = n;
        for (size_t i = 0; i < n && plainEndOrLf == n; i++)
            if (bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\0') plainEndOrLf = i;
        size_t plainFirstBad = n;
        for (size_t i = 0; i < n && plainFirstBad == n; i++) {
            auto b = static_cast<unsigned char>(bytes[i]);
            if (b < 0x20 || b > 0x7E) plainFirstBad = i;
        }
        size_t plainLastSpace = n;
        for (size_t i = n; i > 0 && plainLastSpace == n; i--)
            if (qv::IsAsciiSpace(bytes[i - 1])) plainLastSpace = i - 1;
        size_t plainFirstBadNotCr = n;
        for (size_t i = 0; i < n && plainFirstBadNotCr == n; i++) {
            auto b = static_cast<unsigned char>(bytes[i]);
            if ((b < 0x20 || b > 0x7E) && b != '\r') plainFirstBadNotCr = i;
        }
        SCOPED_TRACE(round);
        EXPECT_EQ(plainEnd, qv::FindCrOrNul(bytes.data(), n));
        EXPECT_EQ(plainEndOrLf, qv::FindCrLfOrNul(bytes.data(), n));
        EXPECT_EQ(plainFirstBad < n, qv::HasNonPrintable(bytes.data(), n));
        EXPECT_EQ(plainFirstBad, qv::FindNonPrintable(bytes.data(), n));
        EXPECT_EQ(plainFirstBadNotCr, qv::FindNonPrintableExceptCr(bytes.data(), n));
        EXPECT_EQ(plainLastSpace, qv::FindLastAsciiSpace(bytes.data(), n));
    }
    for (int b = 0; b < 256; b++) {
        std::string line(33, 'x');
        line[17] = static_cast<char>(b);
        bool outside = b < 0x20 || b > 0x7E;
        EXPECT_EQ(outside, qv::HasNonPrintable(line.data(), line.size())) << b;
        EXPECT_EQ(outside ? 17u : 33u, qv::FindNonPrintable(line.data(), line.size())) << b;
        EXPECT_EQ(outside && b != '\r' ? 17u : 33u,
                  qv::FindNonPrintableExceptCr(line.data(), line.size()))
            << b;
        EXPECT_EQ(qv::IsAsciiSpace(static_cast<char>(b)) ? 17u : 33u,
                  qv::FindLastAsciiSpace(line.data(), line.size()))
            << b;
    }
    // Lines of printable text and CRs long enough for the search that
    // takes 64 bytes at a time: any other byte at any place is found.
    std::string text;
    while (text.size() < 300) text += "words of a line\r";
    for (size_t at = 0; at < text.size(); at++) {
        for (unsigned char b : {0x00, 0x01, 0x0A, 0x1F, 0x7F, 0x80, 0xFF}) {
            std::string line = text;
            line[at] = static_cast<char>(b);
            ASSERT_EQ(at, qv::FindNonPrintableExceptCr(line.data(), line.size()))
                << "byte " << unsigned{b} << " at " << at;
        }
    }
    EXPECT_EQ(text.size(), qv::FindNonPrintableExceptCr(text.data(), text.size()));
}

// The word-wise printable test against the byte-wise rule: each probe byte
// at each place of texts of every length around words and blocks, among
// fillers at the edges of the printable range (a blank lies next to the
// borrow of a byte below it, a tilde next to a carry).
TEST(ByteScan, NonPrintableInWordsAsByteByByte) {
    const unsigned char probes[] = {0x00, 0x01, 0x09, 0x0D, 0x1F, 0x20, 0x21, 0x3D,
                                    0x7D, 0x7E, 0x7F, 0x80, 0xA0, 0xA1, 0xFE, 0xFF};
    const char fillers[] = {' ', 'x', '~'};
    for (char filler : fillers) {
        for (size_t n = 0; n <= 40; n++) {
            std::string plain(n, filler);
            EXPECT_FALSE(qv::HasNonPrintable(plain.data(), n)) << n;
            for (size_t at = 0; at < n; at++) {
                for (unsigned char probe : probes) {
                    std::string line = plain;
                    line[at] = static_cast<char>(probe);
                    bool byteWise = probe < 0x20 || probe > 0x7E;
                    EXPECT_EQ(byteWise, qv::HasNonPrintable(line.data(), n))
                        << "filler '" << filler << "', length " << n << ", byte " << unsigned{probe}
                        << " at " << at;
                }
            }
        }
    }
}
