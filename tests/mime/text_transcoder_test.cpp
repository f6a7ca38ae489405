// text_transcoder_test.cpp - lines of MIME parts into a Fidonet charset: the
// part's charset in, the target out, ASCII and broken bytes passed on.

#include "mime/text_transcoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextTranscoder, PartCharsetInTargetOut) {
    qv::TextTranscoder t;
    ASSERT_TRUE(t.SetTarget("CP866"));
    struct Case {
        const char *charset;
        std::string line;
        std::string out;
    };
    const Case cases[] = {
        {"utf-8", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\x8F\xE0\xA8\xA2\xA5\xE2"},
        {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "\x8F\xE0\xA8\xA2\xA5\xE2"},
        {"\"koi8-r\"", "\xF0\xD2\xC9\xD7\xC5\xD4", "\x8F\xE0\xA8\xA2\xA5\xE2"},
        {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "\x8F\xE0\xA8\xA2\xA5\xE2"},
        {"cp866", "\x8F\xE0\xA8\xA2\xA5\xE2", "\x8F\xE0\xA8\xA2\xA5\xE2"},  // already there
        // No charset: UTF-8 where the line is UTF-8, else ISO-8859-1.
        {"", "\xD0\x9F\xD1\x80\xD0\xB8", "\x8F\xE0\xA8"},
        {"", "caf\xE9", "caf?"},
        {"us-ascii", "\xC2\xB0", "\xF8"},  // a degree sign: CP866 has one
        // What iconv does not know passes unchanged.
        {"x-no-such-charset", "\xF0\xD2", "\xF0\xD2"},
        {"utf-8", "plain ASCII", "plain ASCII"},
        {"utf-8", "broken \xFF here", "broken \xFF here"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.charset);
        EXPECT_EQ(c.out, t.Line(c.line, c.charset));
    }
}

TEST(TextTranscoder, RoundTripsThroughUtf8) {
    const std::string cp437 = "\xC9\xCD\xBB caf\x82 \x94l \x9C";
    const std::string utf8 = "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9 \xC3\xB6l \xC2\xA3";
    qv::TextTranscoder toUtf8, toCp437;
    ASSERT_TRUE(toUtf8.SetTarget("UTF-8"));
    ASSERT_TRUE(toCp437.SetTarget("CP437"));
    EXPECT_EQ(utf8, toUtf8.Line(cp437, "IBM437"));
    EXPECT_EQ(cp437, toCp437.Line(utf8, "utf-8"));
    const std::string latin1 = "Gr\xFC\xDF" "e";
    const std::string latin1Utf8 = "Gr\xC3\xBC\xC3\x9F" "e";
    qv::TextTranscoder toLatin1;
    ASSERT_TRUE(toLatin1.SetTarget("ISO-8859-1"));
    EXPECT_EQ(latin1Utf8, toUtf8.Line(latin1, "iso-8859-1"));
    EXPECT_EQ(latin1, toLatin1.Line(latin1Utf8, "UTF-8"));
}

TEST(TextTranscoder, OffPassesEverything) {
    qv::TextTranscoder t;
    EXPECT_FALSE(t.Active());
    std::string line = "\xF0\xD2 anything";
    EXPECT_EQ(line, t.Line(line, "koi8-r"));
    EXPECT_FALSE(t.SetTarget("NO-SUCH-CHARSET"));
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(line, t.Line(line, "koi8-r"));
}

TEST(TextTranscoder, ManyCharsetsInOneRun) {
    // More part charsets than the cache holds: each is still right.
    qv::TextTranscoder t;
    ASSERT_TRUE(t.SetTarget("UTF-8"));
    const char *charsets[] = {"iso-8859-1", "iso-8859-2", "iso-8859-5", "iso-8859-7",
                              "iso-8859-9", "iso-8859-15", "cp1250", "cp1251",
                              "cp1252", "koi8-r", "koi8-u", "cp866"};
    for (int round = 0; round < 2; round++) {
        for (const char *charset : charsets) {
            SCOPED_TRACE(charset);
            EXPECT_EQ("a b", t.Line("a b", charset));
        }
        EXPECT_EQ("\xC3\xA9", t.Line("\xE9", "iso-8859-1"));
        EXPECT_EQ("\xD0\x9F", t.Line("\xCF", "cp1251"));
    }
}

}  // namespace
