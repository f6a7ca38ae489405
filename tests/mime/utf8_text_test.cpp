// utf8_text_test.cpp - well-formed UTF-8 and cuts on character boundaries.

#include "mime/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Text, WellFormedness) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii text, longer than eight bytes", true},
        {"caf\xC3\xA9", true},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", true},  // Привет
        {"\xE2\x82\xAC and \xF0\x9F\x98\x80", true},                  // euro, emoji
        {"caf\xE9", false},                                          // ISO-8859-1
        {"\xC0\xAF", false},                                         // overlong "/"
        {"\xED\xA0\x80", false},                                     // surrogate
        {"\xF4\x90\x80\x80", false},                                 // above U+10FFFF
        {"\xE2\x82", false},                                         // cut short
        {"abc\x80", false},                                          // lone continuation
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.valid, qv::IsValidUtf8(c.text));
    }
    EXPECT_TRUE(qv::IsAscii("0123456789abcdefghij"));
    EXPECT_FALSE(qv::IsAscii("0123456789abcdefghi\xC3\xA9"));
}

TEST(Utf8Text, CutsWholeCharacters) {
    // "aПр" is 1 + 2 + 2 bytes; "€" 3 bytes; the emoji 4.
    const std::string cyrillic = "a\xD0\x9F\xD1\x80";
    const std::string mixed = "ab\xE2\x82\xAC\xF0\x9F\x98\x80z";
    struct Case {
        const std::string *text;
        size_t limit;
        bool utf8;
        size_t cut;
    };
    const Case cases[] = {
        {&cyrillic, 10, true, 5},  // shorter than the limit
        {&cyrillic, 5, true, 5},
        {&cyrillic, 4, true, 3},   // inside "р"
        {&cyrillic, 3, true, 3},
        {&cyrillic, 2, true, 1},   // inside "П"
        {&cyrillic, 4, false, 4},  // single-byte: every byte a character
        {&mixed, 4, true, 2},      // inside the euro sign
        {&mixed, 3, true, 2},
        {&mixed, 5, true, 5},
        {&mixed, 8, true, 5},      // inside the emoji, three bytes back
        {&mixed, 9, true, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.limit));
        EXPECT_EQ(c.cut, qv::CharacterCutLength(*c.text, c.limit, c.utf8));
        // A text that was cut at the limit loses its incomplete character.
        if (c.utf8) {
            EXPECT_EQ(c.cut, qv::CompleteUtf8Length(c.text->substr(0, c.limit)));
        }
    }
    // Text that is not UTF-8 is still cut near the limit.
    EXPECT_EQ(6u, qv::CharacterCutLength("\x80\x80\x80\x80\x80\x80\x80\x80", 6, true));
}

}  // namespace
