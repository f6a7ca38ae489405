// fido_charset_test.cpp - Fidonet charset names, their CHRS levels and the
// names iconv knows them by.

#include "ftn/fido_charset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FidoCharset, NamesLevelsAndIconvNames) {
    struct Case {
        const char *name;
        const char *chrs;  // CHRS kludge value
        const char *iconv;
        bool utf8;
    };
    const Case cases[] = {
        {"CP866", "CP866 2", "CP866", false},
        {"cp866", "CP866 2", "CP866", false},
        {"+7_FIDO", "CP866 2", "CP866", false},
        {"IBMPC", "CP437 2", "CP437", false},
        {"IBMPC 2", "CP437 2", "CP437", false},
        {"CP866#2", "CP866 2", "CP866", false},
        {"LATIN-1", "LATIN-1 2", "ISO-8859-1", false},
        {"iso-8859-1", "LATIN-1 2", "ISO-8859-1", false},
        {"latin1", "LATIN-1 2", "ISO-8859-1", false},
        {"windows-1251", "CP1251 2", "CP1251", false},
        {"koi8-r", "KOI8-R 2", "KOI8-R", false},
        {"UTF-8", "UTF-8 4", "UTF-8", true},
        {"utf8", "UTF-8 4", "UTF-8", true},
        {"MAC", "MAC 2", "MACINTOSH", false},
        {"GERMAN 1", "GERMAN 1", "DIN_66003", false},
        {"ASCII", "ASCII 1", "ANSI_X3.4-1968", false},
        // Known to iconv, no Fidonet name: its own name, level by its bytes.
        {"iso-8859-5", "ISO-8859-5 2", "iso-8859-5", false},
        {"ISO646-DE", "ISO646-DE 1", "ISO646-DE", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qv::FidoCharset charset;
        ASSERT_EQ(qv::FidoCharsetCheck::Ok, qv::LookUpFidoCharset(c.name, charset));
        EXPECT_EQ(c.chrs, qv::ChrsKludgeValue(charset));
        EXPECT_EQ(c.iconv, charset.iconvName);
        EXPECT_EQ(c.utf8, charset.utf8);
        EXPECT_EQ(c.iconv, qv::IconvNameOfChrs(c.name));
    }
}

TEST(FidoCharset, UnknownAndUnsuitableCharsets) {
    qv::FidoCharset charset;
    EXPECT_EQ(qv::FidoCharsetCheck::Unknown, qv::LookUpFidoCharset("NO-SUCH-CHARSET", charset));
    EXPECT_EQ(qv::FidoCharsetCheck::Unknown, qv::LookUpFidoCharset("", charset));
    // NUL bytes, shift states or characters of several bytes that are not
    // UTF-8 cannot carry a packed message's text.
    for (const char *name : {"UTF-16", "UTF-7", "SHIFT_JIS", "ISO-2022-JP", "EBCDIC-US"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(qv::FidoCharsetCheck::Unsuitable, qv::LookUpFidoCharset(name, charset));
        EXPECT_EQ("", qv::IconvNameOfChrs(name));
    }
}

}  // namespace
