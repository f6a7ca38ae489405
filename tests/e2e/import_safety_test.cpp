// import_safety_test.cpp - what the import does when things go wrong, so
// that no mail is lost: AREAS taken under a work name and the lines of
// unfinished files written back, a killed run's work file taken up again,
// damaged files whose rename fails, AREAS prefixes that are paths, and a
// full disk.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "import_run.h"
#include "support/test_support.h"
#include "support/tmpfs_mount.h"

namespace {

namespace fs = std::filesystem;
using qvtest::ImportRun;
using qvtest::kImportMail;

bool Has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST_F(ImportRun, LinesOfUnfinishedFilesAreWrittenBack) {
    qvtest::WriteFile(Soup("00000001.MSG"), qvtest::SoupBinaryRecords({kImportMail}));
    // A message file that cannot be opened (a link that points at itself),
    // one that is gone, and one that opens but cannot be read (a folder).
    fs::create_symlink("00000002.MSG", Soup("00000002.MSG"));
    fs::create_directory(Soup("00000004.MSG"));
    qvtest::WriteFile(Soup("AREAS"),
                      "00000001\tEmail\tbn\n00000002\tEmail\tbn\n00000003\tEmail\tbn\n"
                      "00000004\tEmail\tbn\n");
    auto r = Import();
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_TRUE(Has(
        r.err, "Error reading " + Soup("00000002.MSG") + ": Too many levels of symbolic links\n"))
        << r.err;
    EXPECT_TRUE(
        Has(r.err, "Error reading " + Soup("00000003.MSG") + ": No such file or directory\n"));
    EXPECT_TRUE(Has(r.err, "Error reading " + Soup("00000004.MSG") + ": Is a directory\n"));
    EXPECT_EQ(1u, Messages().size());
    EXPECT_FALSE(qvtest::FileExists(Soup("00000001.MSG")));
    // The files that could not be read stay listed for the next run; the
    // one that is not there holds nothing to list.
    EXPECT_EQ("00000002\tEmail\tbn\n00000004\tEmail\tbn\n", qvtest::ReadFile(Soup("AREAS")));
    EXPECT_FALSE(qvtest::FileExists(Soup("AREAS.QVW")));
    EXPECT_FALSE(qvtest::FileExists(Soup("AREAS.QVN")));
}

TEST_F(ImportRun, WorkFileOfAKilledRunIsTakenUpAgain) {
    // A killed run left its work file; kerlo has fetched since.
    qvtest::WriteFile(Soup("00000001.MSG"), qvtest::SoupBinaryRecords({kImportMail}));
    qvtest::WriteFile(Soup("00000002.MSG"), qvtest::SoupBinaryRecords({kImportMail, kImportMail}));
    qvtest::WriteFile(Soup("AREAS.QVW"), "00000001\tEmail\tbn\n");
    qvtest::WriteFile(Soup("AREAS"), "00000002\tEmail\tbn\n");
    auto r = Import();
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(3u, Messages().size()) << r.err;
    for (const char *name : {"00000001.MSG", "00000002.MSG", "AREAS", "AREAS.QVW"})
        EXPECT_FALSE(qvtest::FileExists(Soup(name))) << name;
}

TEST_F(ImportRun, DamagedFileThatCannotBeRenamedIsSaidSo) {
    std::string good = qvtest::SoupBinaryRecords({kImportMail});
    qvtest::WriteFile(Soup("00000001.MSG"), good + std::string("\0\0\x10\0abc", 7));
    // The .BAD name is held by a folder that is not empty.
    fs::create_directory(Soup("00000001.BAD"));
    qvtest::WriteFile(Soup("00000001.BAD/x"), "");
    qvtest::WriteFile(Soup("AREAS"), "00000001\tEmail\tbn\n");
    auto r = Import();
    EXPECT_TRUE(Has(r.err, "! Error in message file " + Soup("00000001.MSG") +
                               ", can't rename it to " + Soup("00000001.BAD") + ": "))
        << r.err;
    EXPECT_FALSE(Has(r.err, "renamed to"));
    EXPECT_TRUE(Has(r.err, "! 1 message(s) imported from " + Soup("00000001.MSG")));
    EXPECT_TRUE(qvtest::FileExists(Soup("00000001.MSG")));
    EXPECT_EQ("00000001\tEmail\tbn\n", qvtest::ReadFile(Soup("AREAS")));
}

TEST_F(ImportRun, AreasPrefixesThatArePathsAreRefused) {
    // The netmail folder holds a stored message the AREAS line points at.
    fs::create_directory(dir_ / "net");
    qvtest::WriteFile(dir_ / "net/1.MSG", kImportMail);
    std::string lines = "../net/1\tEmail\tMn\n/etc/passwd\tEmail\tMn\n..\tEmail\tbn\n" +
                        std::string(300, 'a') + "\tEmail\tbn\n";
    qvtest::WriteFile(Soup("AREAS"), lines);
    auto r = Import();
    EXPECT_EQ(0, r.exitCode) << r.err;
    for (int line = 1; line <= 3; line++)
        EXPECT_TRUE(Has(r.err, "! Unsafe message file name in line " + std::to_string(line) +
                                   " in AREAS, line left alone\n"))
            << line << r.err;
    EXPECT_EQ(kImportMail, qvtest::ReadFile(dir_ / "net/1.MSG"));
    EXPECT_TRUE(Messages().empty());
    // The AREAS line was cut at its limit when read; what is kept is the
    // lines as read, the refused ones among them.
    std::string kept = qvtest::ReadFile(Soup("AREAS"));
    EXPECT_EQ(0u, kept.find("../net/1\tEmail\tMn\n/etc/passwd\tEmail\tMn\n..\tEmail\tbn\n"));
}

TEST_F(ImportRun, FullDiskKeepsTheInputForTheNextRun) {
    fs::create_directory(dir_ / "small");
    qvtest::TmpfsMount disk(dir_ / "small", 128 * 1024);
    if (!disk.Error().empty()) GTEST_SKIP() << disk.Error();
    std::string big = kImportMail + std::string(60000, 'x') + "\n";
    qvtest::WriteFile(Soup("00000001.MSG"), qvtest::SoupBinaryRecords({kImportMail}));
    qvtest::WriteFile(Soup("00000002.MSG"), qvtest::SoupBinaryRecords({big, big, big}));
    qvtest::WriteFile(Soup("AREAS"), "00000001\tEmail\tbn\n00000002\tEmail\tbn\n");
    std::string normal = config_;
    config_.replace(config_.find(dir_ / "in/"), (dir_ / "in/").size(), dir_ / "small/");
    auto r = Import();
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_TRUE(Has(r.err, "Error writing packet " + dir_ / "small/")) << r.err;
    EXPECT_TRUE(Has(r.err, ": No space left on device\n")) << r.err;
    EXPECT_TRUE(Has(r.err, "! Message file " + Soup("00000002.MSG") + " kept for the next run\n"));
    // The first file went into a packet and is gone; the second stays, and
    // no half packet is left behind.
    EXPECT_FALSE(qvtest::FileExists(Soup("00000001.MSG")));
    EXPECT_EQ(qvtest::SoupBinaryRecords({big, big, big}), qvtest::ReadFile(Soup("00000002.MSG")));
    EXPECT_EQ("00000002\tEmail\tbn\n", qvtest::ReadFile(Soup("AREAS")));
    for (const auto &e : fs::directory_iterator(dir_ / "small"))
        EXPECT_EQ(".PKT", e.path().extension()) << e.path();

    // With room again, the next run imports what was kept.
    config_ = normal;
    r = Import();
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(3u, Messages().size()) << r.err;
    EXPECT_FALSE(qvtest::FileExists(Soup("00000002.MSG")));
    EXPECT_FALSE(qvtest::FileExists(Soup("AREAS")));
}

}  // namespace
