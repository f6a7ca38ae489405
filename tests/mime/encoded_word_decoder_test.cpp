// encoded_word_decoder_test.cpp - RFC 2047 encoded words and raw eight-bit
// text of header values, decoded into UTF-8.

#include "mime/encoded_word_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char *raw;
    const char *charset;  // the message's MIME charset
    std::string decoded;
};

void Check(const Case *begin, const Case *end) {
    qv::HeaderTextDecoder decoder;
    std::string out;
    for (const Case *c = begin; c != end; c++) {
        SCOPED_TRACE(c->raw);
        decoder.Decode(c->raw, c->charset, out);
        EXPECT_EQ(c->decoded, out);
    }
}

// "Сергей" in UTF-8.
const std::string kSergey = "\xD0\xA1\xD0\xB5\xD1\x80\xD0\xB3\xD0\xB5\xD0\xB9";

TEST(EncodedWordDecoder, BAndQWords) {
    const Case cases[] = {
        {"=?utf-8?b?0KHQtdGA0LPQtdC5?=", "", kSergey},
        {"=?UTF-8?B?0KHQtdGA0LPQtdC5?= <sergey@example.ru>", "", kSergey + " <sergey@example.ru>"},
        {"=?iso-8859-1?q?Gr=FC=DFe_aus_K=F6ln?=", "", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln"},
        {"=?ISO-8859-1?Q?caf=e9?=", "", "caf\xC3\xA9"},  // lower-case hex digits
        {"=?koi8-r?B?8NLJ18XU?=", "", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"Re: =?windows-1251?Q?=CF=F0=E8=E2=E5=F2?= again", "",
         "Re: \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 again"},
        {"=?utf-8?q?" "?=empty", "", "empty"},
        {"no words at all", "", "no words at all"},
        // Base64 without its padding is read all the same.
        {"=?utf-8?b?w6k?=", "", "\xC3\xA9"},
    };
    Check(std::begin(cases), std::end(cases));
}

TEST(EncodedWordDecoder, CharsetNamesInAnyCaseAndWithLanguage) {
    const Case cases[] = {
        {"=?UtF-8?q?=C3=A9?=", "", "\xC3\xA9"},
        {"=?Iso-8859-1?Q?=E9?=", "", "\xC3\xA9"},
        {"=?utf-8*en?q?caf=C3=A9?=", "", "caf\xC3\xA9"},     // RFC 2231 language
        {"=?US-ASCII*EN-us?Q?Keith_Moore?=", "", "Keith Moore"},
        {"=?ks_c_5601-1987?B?x9GxuQ==?=", "", "\xED\x95\x9C\xEA\xB5\xAD"},  // an alias iconv lacks
    };
    Check(std::begin(cases), std::end(cases));
}

TEST(EncodedWordDecoder, AdjacentWordsAreJoined) {
    const Case cases[] = {
        // The blanks between adjacent words go; not those next to text.
        {"=?utf-8?q?a?= =?utf-8?q?b?=", "", "ab"},
        {"=?utf-8?q?a?=   =?iso-8859-1?q?=E9?=", "", "a\xC3\xA9"},
        {"x =?utf-8?q?a?= y =?utf-8?q?b?= z", "", "x a y b z"},
        // A character split across two words comes out whole.
        {"=?utf-8?b?0KHQ?= =?utf-8?b?tdGA0LPQtdC5?=", "", kSergey},
        {"=?UTF-8?Q?=D0?= =?utf-8?Q?=A1?=", "", "\xD0\xA1"},
        // Encoded blanks are kept.
        {"=?utf-8?q?a_?= =?utf-8?q?_b?=", "", "a  b"},
    };
    Check(std::begin(cases), std::end(cases));
}

TEST(EncodedWordDecoder, InvalidWordsStayAsWritten) {
    const Case cases[] = {
        {"=?utf-8?x?abc?=", "", "=?utf-8?x?abc?="},            // no such encoding
        {"=?utf-8?q?a b?=", "", "=?utf-8?q?a b?="},            // blank inside
        {"=?utf-8?b?!!!!?=", "", "=?utf-8?b?!!!!?="},          // not base64
        {"=?utf-8?b?QUJDR?=", "", "=?utf-8?b?QUJDR?="},        // impossible length
        {"=?utf-8?q?=G1?=", "", "=?utf-8?q?=G1?="},            // bad hex
        {"=?utf-8?q?=4?=", "", "=?utf-8?q?=4?="},              // hex cut short
        {"=?no-such-charset?q?abc?=", "", "=?no-such-charset?q?abc?="},
        {"=?utf-8?q?=FF=FE?=", "", "=?utf-8?q?=FF=FE?="},      // no UTF-8 text
        {"=?" "?q?abc?=", "", "=?" "?q?abc?="},  // no charset
        {"=?utf-8?q?abc", "", "=?utf-8?q?abc"},                // never closed
        // Only the broken word of a run stays, with its blank.
        {"=?utf-8?q?a?= =?utf-8?q?=FF?= =?utf-8?q?b?=", "", "a=?utf-8?q?=FF?= b"},
        // Between a good word and a broken one the blank is text.
        {"=?utf-8?q?a?= =?utf-8?x?b?= =?utf-8?q?c?=", "", "a =?utf-8?x?b?= c"},
    };
    Check(std::begin(cases), std::end(cases));
}

TEST(EncodedWordDecoder, RawEightBitText) {
    const Case cases[] = {
        {"caf\xC3\xA9", "", "caf\xC3\xA9"},                   // UTF-8 stays
        {"caf\xE9", "", "caf\xC3\xA9"},                       // else ISO-8859-1
        {"caf\xE9", "us-ascii", "caf\xC3\xA9"},
        {"\xF0\xD2\xC9\xD7\xC5\xD4", "koi8-r",                // the message's charset
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"\xE9 =?utf-8?q?=C3=A9?=", "", "\xC3\xA9 \xC3\xA9"},
        {"caf\xE9", "no-such-charset", "caf\xC3\xA9"},
    };
    Check(std::begin(cases), std::end(cases));
}

TEST(EncodedWordDecoder, ControlCharactersBecomeBlanks) {
    const Case cases[] = {
        {"=?utf-8?q?two=0D=0Alines=09tab=00nul=01?=", "", "two  lines tab nul "},
        {"=?utf-8?b?YQ1i?=", "", "a b"},
    };
    Check(std::begin(cases), std::end(cases));
}

TEST(EncodedText, DecodesBAndQ) {
    std::string out;
    EXPECT_TRUE(qv::DecodeEncodedText('Q', "a_b=3D", out));
    EXPECT_EQ("a b=", out);
    out.clear();
    EXPECT_TRUE(qv::DecodeEncodedText('b', "SGVsbG8=", out));
    EXPECT_EQ("Hello", out);
    out.clear();
    EXPECT_FALSE(qv::DecodeEncodedText('B', "SGV$bG8=", out));
}

}  // namespace
