// reply_file_test.cpp - a reply file's journal of handled records carries
// over to the next run of the same file only; at the end the file goes, or
// is rewritten with exactly the records that stay.

#include "fetcher/reply_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace qv {
namespace {

// Three records of 10 bytes each.
const std::string kFile = "record-0\n\nrecord-1\n\nrecord-2\n\n";
constexpr RecordRange kRecords[] = {{0, 10}, {10, 20}, {20, 30}};

TEST(ReplyFileTest, JournalCarriesOverToTheSameFileOnly) {
    qvtest::TempDir dir;
    std::string path = dir / "MAIL0000.MSG";
    qvtest::WriteFile(path, kFile);
    KerloLog log;
    {
        // A run that is cut off after handling record 1.
        ReplyFile first;
        ASSERT_TRUE(first.Open(path, false));
        first.MarkHandled(kRecords[1]);
    }
    ReplyFile second;
    ASSERT_TRUE(second.Open(path, false));
    EXPECT_FALSE(second.HandledBefore(0));
    EXPECT_TRUE(second.HandledBefore(10));
    second.MarkHandled(kRecords[0]);
    second.Keep(kRecords[2]);
    EXPECT_TRUE(second.Finish(log));
    EXPECT_EQ("record-2\n\n", qvtest::ReadFile(path));
    EXPECT_FALSE(qvtest::FileExists(dir / "MAIL0000.SNT"));
    EXPECT_FALSE(qvtest::FileExists(dir / "MAIL0000.NEW"));

    // A new file of the same name does not take over an old journal.
    {
        ReplyFile third;
        ASSERT_TRUE(third.Open(path, false));
        third.MarkHandled(kRecords[0]);
    }
    std::filesystem::remove(path);
    qvtest::WriteFile(path, kFile);
    ReplyFile fresh;
    ASSERT_TRUE(fresh.Open(path, false));
    EXPECT_FALSE(fresh.HandledBefore(0));
}

TEST(ReplyFileTest, EndOfTheFile) {
    struct Row {
        const char *name;
        bool testmode;
        std::vector<int> handled, kept;
        long keepFrom;
        bool exists;
        std::string left;
    } rows[] = {
        {"everything handled", false, {0, 1, 2}, {}, -1, false, ""},
        {"nothing handled, something kept", false, {}, {1}, -1, true, kFile},
        {"run ended inside the file", false, {0}, {}, 10, true, kFile.substr(10)},
        {"kept between handled", false, {0, 2}, {1}, -1, true, "record-1\n\n"},
        {"test mode", true, {0, 1, 2}, {}, -1, true, kFile},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        qvtest::TempDir dir;
        std::string path = dir / "NEWS0001.MSG";
        qvtest::WriteFile(path, kFile);
        KerloLog log;
        ReplyFile f;
        ASSERT_TRUE(f.Open(path, row.testmode));
        for (int i : row.handled) f.MarkHandled(kRecords[i]);
        for (int i : row.kept) f.Keep(kRecords[i]);
        if (row.keepFrom >= 0) f.KeepFrom(row.keepFrom);
        EXPECT_TRUE(f.Finish(log));
        EXPECT_EQ(row.exists, qvtest::FileExists(path));
        if (row.exists) {
            EXPECT_EQ(row.left, qvtest::ReadFile(path));
        }
        EXPECT_FALSE(qvtest::FileExists(dir / "NEWS0001.SNT"));
    }
}

}  // namespace
}  // namespace qv
