// config_reader_test.cpp - reading files: names resolved in the program's
// directory, line numbers per file, includes (order, nesting guard, loops,
// unreadable files, directories) and bad bytes.

#include "frame/config_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_support.h"

namespace {

// Each test writes small configuration files into a temporary directory, reads one through
// readconfigfile and compares the stored settings and the exact text on stderr. SetUp has to point
// the reader at that directory before the first Read, since bare file names are looked up there.
// Read replaces ok and err on each call, but config lives for the whole test, so a second Read
// adds to what the first one stored. That matters for list settings such as AddrMap and QuoteMask,
// whose sizes show how many files were really read.
struct ReaderFixture : testing::Test {
    qvtest::TempDir tmp;
    qv::GatewayConfig config;
    // The reader stores its results in the config declared above, which is where the tests look
    // for them.
    qv::ConfigReader reader{config, "", {}};
    std::string err;
    bool ok = false;

    void SetUp() override { reader.programDir = tmp.path(); }
    void Read(const std::string &name) {
        testing::internal::CaptureStderr();
        ok = qv::readconfigfile(reader, name);
        err = testing::internal::GetCapturedStderr();
    }
    // The expected text ends in an empty line, unlike the "Error: can't read" messages, which end
    // in a single newline.
    std::string Warning(const std::string &msg, long line, const std::string &file) {
        return "Warning: " + msg + " in line " + std::to_string(line) + " of " + file + "\n\n";
    }
};

// The error names the full path that was tried, not the bare name that was passed in.
TEST_F(ReaderFixture, NameWithoutDirectoryIsTakenFromProgramDirectory) {
    qvtest::WriteFile(tmp / "quorvale.cfg", "LineWidth 80\n");
    Read("quorvale.cfg");
    EXPECT_TRUE(ok);
    EXPECT_EQ(80, config.LineWidth);
    Read("missing.cfg");
    EXPECT_FALSE(ok);
    EXPECT_EQ("Error: can't read " + tmp / "missing.cfg" + "\n", err);
}

// Both names contain a directory, so they are used as given and appear unchanged in the message.
TEST_F(ReaderFixture, OnlyRegularFilesAreRead) {
    // A directory, and a device that never ends, are no configuration files.
    for (std::string path : {tmp.path(), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        Read(path);
        EXPECT_FALSE(ok);
        EXPECT_EQ("Error: can't read " + path + "\n", err);
    }
}

TEST_F(ReaderFixture, IncludesAreReadInPlaceWithTheirOwnLineNumbers) {
    qvtest::WriteFile(tmp / "main.cfg", "LineWidth 70\nInclude " + tmp / "inc.cfg" +
                                            "\nLineWidth 90x\nbogus\nInclude " + tmp / "none.cfg" +
                                            "\nInclude " + tmp.path() + "\nOrigin after\n");
    qvtest::WriteFile(tmp / "inc.cfg", "; comment\nLineWidth 80\nOrigin inc\nwrong\n");
    Read(tmp / "main.cfg");
    // Failed includes do not make the outer read fail: both are reported, reading goes on, and the
    // last line still sets Origin.
    EXPECT_TRUE(ok);
    EXPECT_EQ(Warning("unknown keyword", 4, tmp / "inc.cfg") +
                  Warning("unknown keyword", 4, tmp / "main.cfg") + "Error: can't read " +
                  tmp / "none.cfg" + "\n" + "Error: can't read " + tmp.path() + "\n",
              err);
    EXPECT_EQ(90, config.LineWidth);
    EXPECT_EQ("after", config.Origin);
}

TEST_F(ReaderFixture, IncludeLoopsAreRefused) {
    qvtest::WriteFile(tmp / "a.cfg", "AddrMap 2:2/1 a@b\nInclude " + tmp / "b.cfg" + "\n");
    qvtest::WriteFile(tmp / "b.cfg", "AddrMap 2:2/2 b@b\nInclude " + tmp / "a.cfg" + "\n");
    Read(tmp / "a.cfg");
    EXPECT_TRUE(ok);
    EXPECT_EQ(Warning("Include loop, file already being read", 2, tmp / "b.cfg"), err);
    EXPECT_EQ(2u, config.AddrMap.size());

    // The same file included twice in a row is no loop.
    qvtest::WriteFile(tmp / "c.cfg", "Include d.cfg\nInclude d.cfg\n");
    qvtest::WriteFile(tmp / "d.cfg", "QuoteMask x\n");
    Read("c.cfg");
    EXPECT_EQ("", err);
    EXPECT_EQ(2u, config.QuoteMask.size());
}

// Files exist up to level20.cfg, so the stop at level16.cfg comes from the nesting limit and not
// from a missing file.
TEST_F(ReaderFixture, NestingStopsAfterSixteenLevels) {
    // level0.cfg includes level1.cfg ... each level adds one QuoteMask.
    for (int i = 0; i <= 20; i++)
        qvtest::WriteFile(tmp / ("level" + std::to_string(i) + ".cfg"),
                          "QuoteMask " + std::to_string(i) + "\nInclude level" +
                              std::to_string(i + 1) + ".cfg\n");
    Read("level0.cfg");
    EXPECT_TRUE(ok);
    EXPECT_EQ(Warning("Include nested too deeply, file not read", 2, tmp / "level16.cfg"), err);
    EXPECT_EQ(17u, config.QuoteMask.size());  // the main file and 16 include levels
}

TEST_F(ReaderFixture, UnreadableIncludeIsReported) {
    // File permissions do not stop root, so mode 0 would not make the include unreadable.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    qvtest::WriteFile(tmp / "secret.cfg", "LineWidth 30\n");
    chmod((tmp / "secret.cfg").c_str(), 0);
    qvtest::WriteFile(tmp / "main.cfg", "Include secret.cfg\nLineWidth 40\n");
    Read("main.cfg");
    EXPECT_EQ("Error: can't read " + tmp / "secret.cfg" + "\n", err);
    EXPECT_EQ(40, config.LineWidth);
}

TEST_F(ReaderFixture, LongLinesAndBadBytes) {
    // 300 characters: the first 254 are one line, the other 46 the next.
    std::string origin = "Origin " + std::string(293, 'o');
    // The length of 15 is given because a string built from the bare literal would end at its NUL
    // byte.
    std::string bytes = origin + "\n" + std::string("x\0LineWidth 20\n", 15) +
                        "\xff\x01 junk\nLineWidth 99\x1A" + "LineWidth 50\n";
    qvtest::WriteFile(tmp / "bad.cfg", bytes);
    Read("bad.cfg");
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::string(63, 'o'), config.Origin);
    // Line 3 ends at its NUL byte: the keyword "x" alone.
    EXPECT_EQ(Warning("unknown keyword", 2, tmp / "bad.cfg") +
                  Warning("unknown keyword", 3, tmp / "bad.cfg") +
                  Warning("unknown keyword", 4, tmp / "bad.cfg"),
              err);
    EXPECT_EQ(99, config.LineWidth);  // Ctrl-Z ended the file
}

// The two blanks are not skipped, so the line does not match the LineWidth keyword.
TEST_F(ReaderFixture, LineOfTwoBlanksFirst) {
    qvtest::WriteFile(tmp / "b.cfg", "  LineWidth 80\n");
    Read("b.cfg");
    EXPECT_EQ(Warning("unknown keyword", 1, tmp / "b.cfg"), err);
}

}  // namespace
