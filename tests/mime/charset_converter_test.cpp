// charset_converter_test.cpp - iconv conversions between the charsets of
// Fidonet and Internet text: round trips, transliteration, broken bytes,
// and what ProbeCharset says of a charset.

#include "mime/charset_converter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Convert(const char *from, const char *to, const std::string &in, bool *whole = nullptr) {
    qv::CharsetConverter c;
    EXPECT_TRUE(c.Open(from, to)) << from << " -> " << to;
    std::string out;
    bool w = c.Convert(in, out);
    if (whole) *whole = w;
    return out;
}

// "Привет, мир" in three charsets, and a line with box drawing and
// accents in CP437.
const std::string kUtf8Russian =
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80";
const std::string kCp866Russian = "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0";
const std::string kKoi8Russian = "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2";
const std::string kCp437Line = "\xC9\xCD\xBB caf\x82 \x94l \x9C";       // ╔═╗ café öl £
const std::string kUtf8Line =
    "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9 \xC3\xB6l \xC2\xA3";
const std::string kLatin1Line = "Gr\xFC\xDF" "e aus K\xF6ln, 5\xB0";      // Grüße aus Köln, 5°
const std::string kUtf8Latin = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, 5\xC2\xB0";

TEST(CharsetConverter, RoundTrips) {
    struct Case {
        const char *a;
        const std::string *inA;
        const char *b;
        const std::string *inB;
    };
    const Case cases[] = {
        {"CP437", &kCp437Line, "UTF-8", &kUtf8Line},
        {"CP866", &kCp866Russian, "KOI8-R", &kKoi8Russian},
        {"CP866", &kCp866Russian, "UTF-8", &kUtf8Russian},
        {"KOI8-R", &kKoi8Russian, "UTF-8", &kUtf8Russian},
        {"ISO-8859-1", &kLatin1Line, "UTF-8", &kUtf8Latin},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " <-> " + c.b);
        EXPECT_EQ(*c.inB, Convert(c.a, c.b, *c.inA));
        EXPECT_EQ(*c.inA, Convert(c.b, c.a, *c.inB));
    }
}

TEST(CharsetConverter, TransliteratesWhatTheTargetLacks) {
    // Euro, oe ligature and typographic quotes have ASCII stand-ins; a CJK
    // character and an accent CP866 lacks become "?".
    bool whole = false;
    EXPECT_EQ("EUR oe \"q\" ? caf?",
              Convert("UTF-8", "CP866",
                      "\xE2\x82\xAC \xC5\x93 \xE2\x80\x9Cq\xE2\x80\x9D \xE4\xB8\xAD caf\xC3\xA9",
                      &whole));
    EXPECT_TRUE(whole);  // nothing broken in the input
}

TEST(CharsetConverter, BrokenBytesPassUnchanged) {
    bool whole = true;
    // Invalid UTF-8 in the middle and a character cut short at the end.
    EXPECT_EQ("ok \xFF\xFE ok \x8F\xE0 \xE2\x82",
              Convert("UTF-8", "CP866", "ok \xFF\xFE ok \xD0\x9F\xD1\x80 \xE2\x82", &whole));
    EXPECT_FALSE(whole);
    // A byte CP1251 leaves undefined.
    EXPECT_EQ("\x98\xD0\x90", Convert("CP1251", "UTF-8", "\x98\xC0", &whole));
    EXPECT_FALSE(whole);
}

TEST(CharsetConverter, LongOutputGrows) {
    std::string in(5000, '\x80');  // CP1251 "Ђ", two bytes in UTF-8
    std::string out = Convert("CP1251", "UTF-8", in);
    EXPECT_EQ(10000u, out.size());
}

TEST(CharsetConverter, UnknownCharsetsDoNotOpen) {
    qv::CharsetConverter c;
    EXPECT_FALSE(c.Open("NO-SUCH-CHARSET", "UTF-8"));
    EXPECT_FALSE(c.Open("UTF-8", ""));
    EXPECT_FALSE(c.IsOpen());
}

TEST(CharsetConverter, ProbesTheShapeOfACharset) {
    struct Case {
        const char *name;
        bool known, utf8, singleByte, asciiTransparent, sevenBit;
    };
    const Case cases[] = {
        {"UTF-8", true, true, false, true, false},
        {"utf8", true, true, false, true, false},
        {"CP866", true, false, true, true, false},
        {"ISO-8859-1", true, false, true, true, false},
        {"CP1251", true, false, true, true, false},
        {"US-ASCII", true, false, true, true, true},
        {"DIN_66003", true, false, true, false, true},  // German ISO 646: "[" is "Ä"
        {"SHIFT_JIS", true, false, false, false, false},
        {"UTF-16", true, false, false, false, false},
        {"NO-SUCH-CHARSET", false, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qv::CharsetShape s = qv::ProbeCharset(c.name);
        EXPECT_EQ(c.known, s.known);
        EXPECT_EQ(c.utf8, s.utf8);
        EXPECT_EQ(c.singleByte, s.singleByte);
        EXPECT_EQ(c.asciiTransparent, s.asciiTransparent);
        EXPECT_EQ(c.sevenBit, s.sevenBit);
    }
}

}  // namespace
