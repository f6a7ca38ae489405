// config_line_test.cpp - line limits, line ends, Ctrl-Z, NUL bytes and the
// keyword split of configuration lines.

#include "common/config_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Feeds byte strings through a temporary file to the line reader and compares the lines that come
// out, then checks the keyword split and the skip rule on plain strings. The file is rewound
// between writing and reading, and the reader works on it until it reports no more lines. The line
// number must equal the count of lines returned so far, so the pieces of an overlong line are
// counted one by one.
std::vector<std::string> ReadAll(const std::string &bytes, size_t limit) {
    std::FILE *file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    qv::ConfigLineReader reader(file, limit);
    std::vector<std::string> lines;
    std::string line;
    while (reader.Next(line)) {
        lines.push_back(line);
        EXPECT_EQ(static_cast<long>(lines.size()), reader.LineNumber());
    }
    std::fclose(file);
    return lines;
}

using Lines = std::vector<std::string>;

TEST(ConfigLineReader, LineRules) {
    struct Row {
        const char *name;
        std::string bytes;
        size_t limit;
        Lines lines;
    } rows[] = {
        {"lf and crlf", "a b\nc\r\n\n;x\n", 254, {"a b", "c", "", ";x"}},
        {"last line without end", "a\nlast", 254, {"a", "last"}},
        {"trailing blanks kept", "Yes \n", 254, {"Yes "}},
        {"lone cr inside kept", "a\rb\n", 254, {"a\rb"}},
        {"crs at the end removed", "a\r\r\n", 254, {"a"}},
        {"ctrl-z ends the file",
         "a\nb\x1A"
         "c\nd\n",
         254,
         {"a", "b"}},
        {"ctrl-z first",
         "\x1A"
         "a\n",
         254,
         {}},
        {"nul cuts its line", std::string("ab\0cd\nef\n", 9), 254, {"ab", "ef"}},
        {"long line cut at the limit",
         std::string(300, 'x') + "\n",
         254,
         {std::string(254, 'x'), std::string(46, 'x')}},
        {"exactly the limit is one line",
         std::string(254, 'x') + "\nz\n",
         254,
         {std::string(254, 'x'), "z"}},
        {"exactly the limit with crlf",
         std::string(255, 'x') + "\r\nz\n",
         255,
         {std::string(255, 'x'), "z"}},
        {"limit then cr and text", std::string(4, 'x') + "\rq\n", 4, {"xxxx", "\rq"}},
        {"empty file", "", 254, {}},
    };
    // With limit 254, 300 characters give pieces of 254 and 46, but exactly 254 give one line with
    // no empty line after it. With limit 4, "xxxx\rq" gives "xxxx" and "\rq": the CR stays because
    // no line end follows it. The NUL row passes its length, 9, since a plain literal would stop
    // at the NUL.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.lines, ReadAll(row.bytes, row.limit));
    }
}

TEST(ConfigLineReader, MegabyteLineIsReadInPieces) {
    std::string bytes(1 << 20, 'k');
    bytes += "\nend\n";
    Lines lines = ReadAll(bytes, 254);
    // 1048576 / 254 gives 4128 full pieces; the remaining 64 characters and the "end" line add
    // two, 4130 in all.
    ASSERT_EQ((1u << 20) / 254 + 2, lines.size());
    EXPECT_EQ("end", lines.back());
    // Stops before the last two lines, the short remainder and "end", which are not 254 long.
    for (size_t i = 0; i + 2 < lines.size(); i++) ASSERT_EQ(254u, lines[i].size());
}

TEST(SplitFirstWord, Cases) {
    struct Row {
        const char *text, *word, *rest;
    } rows[] = {
        {"LineWidth 72", "LineWidth", "72"},
        {"Origin   a  b  ", "Origin", "a  b  "},
        {"LineWidth\t72", "LineWidth\t72", ""},
        {"Keyword", "Keyword", ""},
        {"Keyword   ", "Keyword", ""},
        {"  Keyword x", "", "Keyword x"},
        {"", "", ""},
    };
    // Only a blank ends the word: a tab stays inside it, and a leading blank gives an empty word
    // with the keyword in the rest. Blanks between word and rest are dropped, those at the end of
    // the rest are kept.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        qv::WordSplit split = qv::SplitFirstWord(row.text);
        EXPECT_EQ(row.word, split.word);
        EXPECT_EQ(row.rest, split.rest);
    }
}

TEST(ConfigLine, SkipLines) {
    EXPECT_TRUE(qv::IsConfigSkipLine(""));
    EXPECT_TRUE(qv::IsConfigSkipLine("; comment"));
    // The semicolon has to be the first character; after a blank the line counts as content.
    EXPECT_FALSE(qv::IsConfigSkipLine(" ; not a comment"));
}

}  // namespace
