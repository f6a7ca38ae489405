// printable_text_test.cpp - control characters from outside shown as "?".

#include "common/printable_text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Runs each text through both functions to show where they differ. PrintableText replaces every
// control character, line ends included, while PrintableLine keeps the line end that closes the
// text: "one\ntwo\n" becomes "one?two?" in the first and "one?two\n" in the second. Bytes above
// 0x7f pass unchanged, so UTF-8 names survive.
TEST(PrintableTextTest, ControlCharactersBecomeQuestionMarks) {
    struct Row {
        const char *name;
        std::string text, printable, line;
    } rows[] = {
        {"plain", "Alice <a@b.example>", "Alice <a@b.example>", "Alice <a@b.example>"},
        {"escape sequence", "Mallory \x1b[2J\x1b]0;owned\x07", "Mallory ?[2J?]0;owned?",
         "Mallory ?[2J?]0;owned?"},
        {"bare cr and tab", "a\rb\tc\x7f", "a?b?c?", "a?b?c?"},
        {"line end kept", "-ERR \x1b[31mred\r\n", "-ERR ?[31mred??", "-ERR ?[31mred\r\n"},
        {"inner line end", "one\ntwo\n", "one?two?", "one?two\n"},
        {"eight-bit kept", "J\xc3\xbcrgen", "J\xc3\xbcrgen", "J\xc3\xbcrgen"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.printable, PrintableText(row.text));
        EXPECT_EQ(row.line, PrintableLine(row.text));
    }
}

}  // namespace
}  // namespace qv
