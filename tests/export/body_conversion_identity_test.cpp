// body_conversion_identity_test.cpp - the pre-scan and the conversion,
// which take whole lines from the stream's buffer where they can, against
// the plain reading a piece at a time: crafted texts whose line ends,
// kludges, tear and origin lines fall at the buffer's edges, and random
// texts, at widths from 1 to 65535.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plain_body_conversion.h"

namespace {

// Buffer sizes just above the width (every line crosses an edge), a little
// above and well above it.
std::vector<size_t> Capacities(size_t width) { return {width + 2, width + 9, width + 100}; }

// CompareWithPlain gives an empty string when both ways agree and otherwise a text that says where
// they part. Each width runs with three buffer sizes, each with quoted-printable off and on, so
// one text at one width makes six comparisons.
void ExpectSameEverywhere(const std::string &text, const std::vector<size_t> &widths) {
    for (size_t width : widths) {
        for (size_t capacity : Capacities(width)) {
            for (bool qp : {false, true}) {
                std::string diff = qvplain::CompareWithPlain(text, width, qp, capacity);
                EXPECT_EQ("", diff) << "width " << width << ", buffer " << capacity << ", qp "
                                    << qp;
                // One difference is enough. The return leaves only this helper, so the caller's
                // remaining rows still run and each reports its own first failure.
                if (!diff.empty()) return;
            }
        }
    }
}

// Repeats the six words, each with a blank after it, and cuts the result to exactly `length`, so
// the last word may be broken off: Words(10) is "node a gat".
std::string Words(size_t length) {
    static const char *const kWords[] = {"node", "a", "gateway", "to", "sysop", "fidonet"};
    std::string text;
    for (size_t i = 0; text.size() < length; i++) text += std::string(kWords[i % 6]) + " ";
    text.resize(length);
    return text;
}

TEST(BodyConversionIdentity, CraftedTextsAtTheBufferEdges) {
    std::string longWords = Words(150), noBlanks(100, 'x');
    struct Row {
        const char *name;
        std::string text;
    } rows[] = {
        {"echomail", "Hello\r" + longWords + "\r\r--- Editor\r * Origin: A node (2:292/100)\rSEEN-BY: 292/854\r\x01PATH: 292/100\r"},
        {"quoted long lines", " AB> " + longWords + "\r AB> " + longWords + "\rnext\r"},
        {"quote guard", " A<B> " + longWords + "\rxy> " + longWords + "\r"},
        {"no blanks", noBlanks + "\r" + std::string(50, 'a') + "-" + std::string(60, 'b') + "\r"},
        {"no final cr", "one\r" + longWords},
        {"nul in the middle", "one\r" + longWords + std::string(1, '\0') + "after\rmore\r"},
        {"line feeds", "a\r\nb\r\n\r\n" + longWords + "\n" + longWords + "\r\n\n\rc\nd\r"},
        {"kludges between text", "\x01MSGID: 1\rtext\r\x01" + std::string(300, 'k') + "\rmore\r"},
        {"soh inside a long line", longWords + "\x01" + longWords + "\r"},
        {"tear lines", "---\rtext\r--- x\r\x01Via 2:292/1\r---"},
        {"tear line then text", "a\r---\rb\r--- \r * Origin: x\r"},
        {"origin inside", "one\r * Origin: here\rtwo\r"},
        {"eight-bit", "Gr\xFC\xDF " + longWords + "=\r\xE4\r"},
        {"tab and controls", "a\tb\r" + longWords + "\x7F\r"},
        {"empty lines only", "\r\r\r"},
        {"empty text", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // 33, 34 and 35 stand on both sides of the width from which the conversion looks for a
        // place to break. Width 1 with its smallest buffer, 3 bytes, makes nearly every character
        // an edge case.
        ExpectSameEverywhere(row.text, {1, 3, 4, 10, 20, 33, 34, 35, 72, 199});
        // Every line ending at every place around an edge of the buffer.
        for (size_t shift = 1; shift < 40; shift += 3)
            ExpectSameEverywhere(std::string(shift, 'p') + "\r" + row.text, {72});
    }
}

// A line of 3000 characters is more than ten times the largest buffer used with these widths, 299
// bytes at width 199, so it can never be taken whole from the buffer and has to be wrapped across
// many refills.
TEST(BodyConversionIdentity, LinesLongerThanTheBufferAndTheWidestLines) {
    std::string huge = Words(3000);
    ExpectSameEverywhere(huge + "\r" + Words(80) + "\r", {20, 72, 199});
    ExpectSameEverywhere(" AB> " + huge + "\r", {40});
    std::string widest = Words(70000);
    // 65537 is the width plus 2, the smallest buffer the other tests use too. The line of 70000
    // characters passes the width once and the buffer's end once. The second call has a buffer of
    // 4 MiB that holds the whole text.
    EXPECT_EQ("", qvplain::CompareWithPlain(widest + "\rend\r", 65535, false, 65537));
    EXPECT_EQ("", qvplain::CompareWithPlain(widest + "\rend\r", 65535, true, 4 << 20));
}

// The seed is fixed, so a failing round comes back with the same text, width and buffer on every
// run.
TEST(BodyConversionIdentity, RandomTexts) {
    const std::string kPieces[] = {
        "word", " ", "  ", "\r", "\r\n", "\n", "\x01", "\x01Via ", "---", "--- ", " * Origin:",
        " AB> ", "JD>", "<", "-", "=", "\xE4", "\t", "x", std::string(90, 'y')};
    uint64_t seed = 2026;
    auto next = [&] {
        // The low bits of such a generator repeat after short periods, so the shift by 33 keeps
        // the upper 31, which are good enough for the small remainders taken below.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<size_t>(seed >> 33);
    };
    for (int round = 0; round < 400; round++) {
        std::string text;
        // From 0 to 119 pieces; 0 gives an empty text.
        size_t pieces = next() % 120;
        for (size_t i = 0; i < pieces; i++) text += kPieces[next() % std::size(kPieces)];
        // In about one round of eight a NUL stands inside the text with more behind it, where both
        // ways have to stop at the same place.
        if (next() % 8 == 0) text += std::string(1, '\0') + "after";
        // About a quarter of the rounds take a width from 1 to 40, where lines are often cut
        // without a break position; the others take 20 to 199.
        size_t width = next() % 4 == 0 ? 1 + next() % 40 : 20 + next() % 180;
        // The buffer is 2 to 65 bytes larger than the width, so it never falls below the width
        // plus 2 and its end still falls inside many lines.
        size_t capacity = width + 2 + next() % 64;
        bool qp = next() % 2 == 0;
        std::string diff = qvplain::CompareWithPlain(text, width, qp, capacity);
        EXPECT_EQ("", diff) << "round " << round << ", width " << width << ", buffer " << capacity;
        if (!diff.empty()) return;
    }
}

}  // namespace
