// helpers_test.cpp - whole-word search, packet and bundle names, free names.

#include <gtest/gtest.h>

#include "frame/find_word.h"
#include "frame/gateway_log.h"
#include "frame/mail_bundle_name.h"
#include "frame/unique_names.h"
#include "support/test_support.h"

namespace {

// Checks the helpers that search text for a whole word, recognise packet and bundle names, and
// find free file names. The first two run through tables of cases, with npos meaning "not found";
// the name searches run against real files in a temporary directory, where creating a file is what
// makes its name taken.
constexpr size_t npos = std::string_view::npos;

// Case is ignored, and a letter, digit or dot next to the word spoils the match while "-" does
// not. A spoiled match does not end the search: in "Export.x Export" the hit at 0 is passed over
// for the one at 9.
TEST(FindWord, Cases) {
    struct Row {
        const char *word, *text;
        size_t pos;
    } rows[] = {
        {"Export", "latin1 Export", 7},
        {"export", "latin1 EXPORT", 7},
        {"Export", "latin1 Exports", npos},
        {"Export", "latin1.Export", npos},
        {"Export", "Export.x Export", 9},
        {"Export", "1Export", npos},
        {"Export", "Export", 0},
        {"Export", "x-Export-y", 2},
        {"", "text", npos},
        {"longer word", "short", npos},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.word) + " in " + row.text);
        EXPECT_EQ(row.pos, qv::FindWord(row.word, row.text));
    }
}

// A .PKT name needs just a non-empty base, whereas a day extension such as SU0 needs eight hex
// digits or "*" before it. A directory in front is ignored.
TEST(IsMailBundleName, Cases) {
    struct Row {
        const char *name;
        bool bundle;
    } rows[] = {
        {"0000FFFF.PKT", true},
        {"x.pkt", true},
        {"a.pk9", true},
        {"0000FFFF.SU0", true},
        {"0000ffff.mo9", true},
        {"0000FFFF.SAF", true},
        {"/out/0000FFFF.TH1", true},
        {"0000FFFF.SUG", false},
        {"0000FFFF.XX0", false},
        {"0000FFFG.SU0", false},
        {"0FFFF.SU0", false},
        {"*.SU0", true},
        {"*.su?", false},
        {".PKT", false},
        {"abc", false},
        {"0000FFFF.TXT", false},
        {"00000000.FR1", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.bundle, qv::IsMailBundleName(row.name));
    }
}

TEST(UniqueNames, FirstFreeName) {
    qvtest::TempDir tmp;
    std::string name;
    uint32_t counter = 99;
    ASSERT_TRUE(qv::UniqueFileName(tmp / "q", ".tmp", name, counter));
    EXPECT_EQ(tmp / "q00000000.tmp", name);
    // The 99 set before the call has no influence: the search began at 0 and wrote back the number
    // it used.
    EXPECT_EQ(0u, counter);
    qvtest::WriteFile(name, "");
    qvtest::WriteFile(tmp / "q00000001.tmp", "");
    ASSERT_TRUE(qv::UniqueFileName(tmp / "q", ".tmp", name, counter));
    EXPECT_EQ(tmp / "q00000002.tmp", name);
    EXPECT_EQ(2u, counter);

    qv::GatewayLog log;
    uint16_t number = 0;
    qvtest::WriteFile(tmp / "MAIL0000.MSG", "");
    ASSERT_TRUE(qv::UniqueNumberedName(log, tmp.path(), "MAIL", ".MSG", name, number));
    EXPECT_EQ(tmp / "MAIL0001.MSG", name);
    EXPECT_EQ(1, number);
    // The counter wraps at 65536.
    ASSERT_TRUE(qv::UniqueNumberedName(log, tmp.path(), "MAIL", ".MSG", name, number, 0xFFFF));
    EXPECT_EQ(tmp / "MAILFFFF.MSG", name);
    qvtest::WriteFile(name, "");
    ASSERT_TRUE(qv::UniqueNumberedName(log, tmp.path(), "MAIL", ".MSG", name, number, 0xFFFF));
    // FFFF is now taken, so the search goes on to 0000, also taken, and ends at 0001, which was
    // handed out earlier but never created.
    EXPECT_EQ(tmp / "MAIL0001.MSG", name);
}

TEST(UniqueNames, AllNumberedNamesTakenStops) {
    qvtest::TempDir tmp;
    // Takes all 65536 names, so the search has to give up instead of wrapping forever.
    for (unsigned n = 0; n < 0x10000; n++) {
        char file[16];
        std::snprintf(file, sizeof file, "N%04X.X", n);
        qvtest::WriteFile(tmp / file, "");
    }
    qv::GatewayLog log;
    std::string name = "old";
    uint16_t number = 7;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(qv::UniqueNumberedName(log, tmp.path(), "N", ".X", name, number));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("Error: no free file name for " + tmp.path() + "NXXXX.X\n", err);
    // On failure the name is emptied, so the caller's old value cannot be mistaken for a result.
    EXPECT_EQ("", name);
}

}  // namespace
