// encoded_word_encoder_test.cpp - header values written as RFC 2047 encoded
// words: which words are encoded, Q or B, the limits of words and lines,
// whole characters per word, and the decoder reading back what was written.

#include "mime/encoded_word_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime/encoded_word_decoder.h"
#include "mime/mime_limits.h"
#include "mime/utf8_text.h"

namespace {

// "Привет" and "Сергей" in UTF-8.
const std::string kPrivet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
const std::string kSergey = "\xD0\xA1\xD0\xB5\xD1\x80\xD0\xB3\xD0\xB5\xD0\xB9";

std::string Encode(const std::string &text, size_t column = 9, const char *label = "utf-8",
                   const char *iconv = "UTF-8") {
    qv::HeaderTextEncoder encoder;
    EXPECT_TRUE(encoder.SetCharset(label, iconv));
    std::string out;
    encoder.Append(text, column, out);
    return out;
}

std::vector<std::string> Split(const std::string &text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        out.push_back(text.substr(start, at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

TEST(HeaderTextEncoder, GoldenValues) {
    struct Row {
        const char *name;
        std::string text;
        const char *label, *iconv;
        std::string encoded;
    } rows[] = {
        {"ascii stays as it is", "Re: plain   text (x)", "utf-8", "UTF-8", "Re: plain   text (x)"},
        {"only the eight-bit word", "Re: " + kPrivet, "utf-8", "UTF-8",
         "Re: =?utf-8?B?0J/RgNC40LLQtdGC?="},
        {"Q where shorter", "Caf\xC3\xA9 aus K\xC3\xB6ln", "iso-8859-1", "ISO-8859-1",
         "=?iso-8859-1?Q?Caf=E9?= aus =?iso-8859-1?Q?K=F6ln?="},
        {"a blank inside a Q run", "Caf\xC3\xA9 cr\xC3\xA8me", "iso-8859-1", "ISO-8859-1",
         "=?iso-8859-1?Q?Caf=E9_cr=E8me?="},
        {"adjacent words share one run", kPrivet + " " + kSergey, "koi8-r", "KOI8-R",
         "=?koi8-r?B?8NLJ18XUIPPF0sfFyg==?="},
        {"parentheses are encoded (a comment may hold the word)",
         "(Aufl\xC3\xB6sungsverzeichnisse)", "utf-8", "UTF-8",
         "=?utf-8?Q?=28Aufl=C3=B6sungsverzeichnisse=29?="},
        {"a word that looks encoded goes with the run", "\xC3\xA9 =?x?q?y?=", "utf-8", "UTF-8",
         "=?utf-8?B?w6kgPT94P3E/eT89?="},
        {"characters the charset lacks", "\xE4\xB8\xAD\xE6\x96\x87", "iso-8859-1", "ISO-8859-1",
         "=?iso-8859-1?B?Pz8=?="},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.encoded, Encode(row.text, 9, row.label, row.iconv));
    }
}

TEST(HeaderTextEncoder, UnknownCharsetFallsBackToUtf8) {
    qv::HeaderTextEncoder encoder;
    EXPECT_FALSE(encoder.SetCharset("x-no-such", "X-NO-SUCH"));
    EXPECT_EQ("utf-8", encoder.Charset());
    std::string out;
    encoder.Append("\xC3\xA9", 0, out);
    EXPECT_EQ("=?utf-8?B?w6k=?=", out);
}

// Long values: every word at most 75 characters, every line at most 76
// (the header name counted), whole characters in each word, and the
// decoder gives back the text.
TEST(HeaderTextEncoder, LongValuesAreFoldedInWholeCharacters) {
    std::string cyrillic, mixed, latin;
    for (int i = 0; i < 12; i++) cyrillic += kPrivet + " " + kSergey + " ";
    for (int i = 0; i < 10; i++) mixed += "word" + std::to_string(i) + " " + kPrivet + "  ";
    for (int i = 0; i < 30; i++) latin += "caf\xC3\xA9 ";
    struct Row {
        const char *name;
        std::string text;
        const char *label, *iconv;
        size_t column;
    } rows[] = {
        {"cyrillic in utf-8", cyrillic, "utf-8", "UTF-8", 9},
        {"cyrillic in koi8-r", cyrillic, "koi8-r", "KOI8-R", 9},
        {"mixed words", mixed, "utf-8", "UTF-8", 14},
        {"latin in Q", latin, "iso-8859-1", "ISO-8859-1", 9},
        {"little room left on the line", kPrivet + kSergey, "utf-8", "UTF-8", 70},
    };
    qv::HeaderTextDecoder decoder;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string encoded = Encode(row.text, row.column, row.label, row.iconv);
        std::vector<std::string> lines = Split(encoded, '\n');
        for (size_t i = 0; i < lines.size(); i++) {
            SCOPED_TRACE(lines[i]);
            size_t width = lines[i].size() + (i == 0 ? row.column : 0);
            EXPECT_LE(width, qv::kMaxFoldedHeaderLine);
            if (i > 0) {
                EXPECT_EQ(' ', lines[i][0]);  // folded before white space
            }
        }
        std::string unfolded;
        for (const std::string &l : lines) unfolded += l;
        for (const std::string &word : Split(unfolded, ' ')) {
            if (word.rfind("=?", 0) != 0) continue;
            SCOPED_TRACE(word);
            EXPECT_LE(word.size(), qv::kMaxEncodedWord);
            // Each word by itself decodes to whole characters.
            std::string one;
            decoder.Decode(word, "", one);
            EXPECT_NE(word, one);
            EXPECT_TRUE(qv::IsValidUtf8(one));
        }
        // A word folded onto a line of its own keeps the blank before it,
        // which a reader drops at the start of a value.
        std::string decoded;
        decoder.Decode(unfolded, "", decoded);
        EXPECT_EQ(row.text, decoded.substr(decoded.find_first_not_of(' ')));
    }
}

TEST(HeaderTextEncoder, EncodedLengths) {
    EXPECT_EQ(3u, qv::QEncodedLength("a b"));
    EXPECT_EQ(9u, qv::QEncodedLength("=?_"));
    EXPECT_EQ(0u, qv::BEncodedLength(0));
    EXPECT_EQ(4u, qv::BEncodedLength(1));
    EXPECT_EQ(4u, qv::BEncodedLength(3));
    EXPECT_EQ(8u, qv::BEncodedLength(4));
}

}  // namespace
