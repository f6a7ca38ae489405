// import_test.cpp - `quorvale import` as a node operator runs it: AREAS
// lines and their errors, message formats, damaged files renamed, test
// mode, packets rolled over by size, split messages, statistics.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "import_run.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using qvtest::ImportRun;
using qvtest::Rnews;

// The tests below expect this mail to come from Ann Other, to go to Sysop and to have the subject
// "Hello". Two of them append text to it to build larger mails, so it has to end inside its body.
const std::string kMail = qvtest::kImportMail;

// One mail and one news article go in through two rnews files, and the AREAS line alone decides
// how each is treated. An imported article is told from a mail by the AREA line its text begins
// with.
TEST_F(ImportRun, MailAndNewsByAreasLine) {
    std::string news = "From: a@b\nNewsgroups: comp.lang.c\nSubject: News\n\nText\n";
    qvtest::WriteFile(Soup("0000001.MSG"), Rnews(kMail));
    qvtest::WriteFile(Soup("0000002.MSG"), Rnews(news));
    qvtest::WriteFile(Soup("AREAS"), "0000001\tEmail\tun\n0000002\tcomp.lang.c\tun\n");
    auto r = Import();
    EXPECT_EQ(0, r.exitCode) << r.err;
    auto msgs = Messages();
    ASSERT_EQ(2u, msgs.size()) << r.err;
    EXPECT_EQ("Sysop", msgs[0].to);
    EXPECT_EQ("Ann Other", msgs[0].from);
    EXPECT_EQ(std::string::npos, msgs[0].text.find("AREA:"));  // "Email" is always mail
    EXPECT_NE(std::string::npos, msgs[0].text.find("\rHello there\r"));
    // Position 0 matters here: the area line has to be the very first thing in the text, with the
    // group name in upper case.
    EXPECT_EQ(0u, msgs[1].text.find("AREA:COMP.LANG.C\r"));
    EXPECT_EQ("All", msgs[1].to);
    EXPECT_FALSE(qvtest::FileExists(Soup("0000001.MSG")));
    EXPECT_FALSE(qvtest::FileExists(Soup("AREAS")));
    // Comparing everything from the ninth character on checks two things at once, the extension
    // and a base name of exactly eight characters.
    for (const auto &name : Packets()) EXPECT_EQ(".PKT", name.substr(8)) << name;
    EXPECT_NE(std::string::npos, r.err.find("Importing Email\n")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("-> 1 message(s) imported\nmail: 1         news: 0 "));
}

TEST_F(ImportRun, AreasErrorsAndDamagedFiles) {
    // Two whole records come first, so the damage added behind them is met after two messages have
    // been read.
    std::string good = qvtest::SoupBinaryRecords({kMail, kMail});
    // The explicit length 7 is needed because the literal contains zero bytes, and a plain
    // conversion would stop at the first. The four length bytes 00 00 10 00 announce 4096 bytes,
    // but just the three bytes "abc" follow.
    qvtest::WriteFile(Soup("00000001.MSG"), good + std::string("\0\0\x10\0abc", 7));
    qvtest::WriteFile(Soup("00000002.MSG"), "not rnews\n");
    qvtest::WriteFile(Soup("00000003.MSG"), "");
    qvtest::WriteFile(Soup("AREAS"),
                      "no tabs here\n00000001\tEmail\tbn\n00000002\tcomp.os\tun\n"
                      "00000003\tEmail\tbn\n00000004\tEmail\tbn\n00000005\tEmail\tx\n");
    auto r = Import();
    EXPECT_NE(std::string::npos, r.err.find("Error in line 1 in AREAS\n"));
    EXPECT_NE(std::string::npos, r.err.find("Unknown message format in line 6 in AREAS\n"));
    EXPECT_NE(std::string::npos, r.err.find("Error reading " + Soup("00000004.MSG")));
    EXPECT_NE(std::string::npos, r.err.find("! Error in message file " + Soup("00000001.MSG") +
                                            ", renamed to " + Soup("00000001.BAD")));
    // The two messages before the damage are imported, and said so; the
    // file is kept as .BAD.
    EXPECT_NE(std::string::npos, r.err.find("! 2 message(s) imported from " + Soup("00000001.MSG") +
                                            " before the error\n"))
        << r.err;
    EXPECT_EQ(2u, Messages().size());
    // The size includes the 7 damaged bytes, so the file was renamed whole and not cut back to its
    // good part.
    EXPECT_EQ(good.size() + 7, qvtest::ReadFile(Soup("00000001.BAD")).size());
    EXPECT_TRUE(qvtest::FileExists(Soup("00000002.BAD")));
    EXPECT_FALSE(qvtest::FileExists(Soup("00000003.MSG")));  // empty: deleted
    EXPECT_TRUE(qvtest::FileExists(Soup("AREAS")));          // kept: unknown format
    EXPECT_NE(std::string::npos, r.err.find("No inbound messages found. Nothing to do.\n"));
}

TEST_F(ImportRun, TestModeChangesNothingInTheSoup) {
    qvtest::WriteFile(Soup("00000001.MSG"), qvtest::SoupBinaryRecords({kMail}));
    qvtest::WriteFile(Soup("00000002.MSG"), "bad\n");
    qvtest::WriteFile(Soup("AREAS"), "00000001\tEmail\tbn\n00000002\tnews\tun\n");
    // Test mode still writes a packet, as the message count below shows; what it leaves alone is
    // the SOUP directory.
    auto r = Import("", {"/test", "/global"});
    EXPECT_TRUE(qvtest::FileExists(Soup("00000001.MSG")));
    EXPECT_TRUE(qvtest::FileExists(Soup("00000002.MSG")));
    EXPECT_TRUE(qvtest::FileExists(Soup("AREAS")));
    // The rename is announced although the check above finds the file still under its old name.
    EXPECT_NE(std::string::npos, r.err.find("renamed to " + Soup("00000002.BAD")));
    EXPECT_EQ(1u, Messages().size());
    // One statistics block, no list line without lists.
    EXPECT_EQ(r.err.find("-> "), r.err.rfind("-> "));
    EXPECT_EQ(std::string::npos, r.err.find("listmsg:"));
}

TEST_F(ImportRun, PacketsRollOverBySize) {
    // Each message is a little over 3000 bytes, so the five come to more than 15000. They are
    // expected to fill two new packets under the limit set below.
    std::string big = kMail + std::string(3000, 'x') + "\n";
    qvtest::WriteFile(Soup("00000001.MSG"), qvtest::SoupBinaryRecords({big, big, big, big, big}));
    qvtest::WriteFile(Soup("AREAS"), "00000001\tEmail\tbn\n");
    // Packets are never shared with or overwrite what is already there.
    // A temporary packet of a killed run is the import's own leftover: it
    // goes at the start, under the SOUP lock, and its number is free again.
    qvtest::WriteFile(dir_ / "in/00000000.PKT", "someone else's");
    qvtest::WriteFile(dir_ / "in/00000001.QVT", "");
    // So is an unannounced list reply of a killed run.
    qvtest::WriteFile(Soup("MAIL0000.QVT"), "");
    auto r = Import("MaxPKTSize 10\n");
    EXPECT_FALSE(qvtest::FileExists(Soup("MAIL0000.QVT")));
    // Two leftovers were planted in two directories, yet the line speaks of 1 file, so they are
    // not added up into one total.
    EXPECT_NE(std::string::npos,
              r.err.find("! Removed 1 temporary file(s) left by an interrupted run\n"))
        << r.err;
    auto packets = Packets();
    // Number 1 is used again after its leftover was removed. Had the old file still held the
    // number, the new packets would have begun at 2.
    EXPECT_EQ((std::vector<std::string>{"00000000.PKT", "00000001.PKT", "00000002.PKT"}), packets);
    EXPECT_EQ("someone else's", qvtest::ReadFile(dir_ / "in/00000000.PKT"));
    // The first packet by name holds plain text and cannot be read as a packet, so this is set
    // before Messages() goes through the directory.
    skipFirst_ = true;
    EXPECT_EQ(5u, Messages().size());
}

TEST_F(ImportRun, SplitMessageCarriesItsPartCount) {
    std::string body;
    for (int i = 1; i <= 100; i++) {
        std::string n = std::to_string(i);
        body += n + std::string(60 - n.size(), '.') + "\n";
    }
    qvtest::WriteFile(Soup("00000001.MSG"), qvtest::SoupBinaryRecords({kMail + body}));
    qvtest::WriteFile(Soup("AREAS"), "00000001\tEmail\tbn\n");
    Import("ImportLimit 2048\nStripKludges Yes\n");
    auto msgs = Messages();
    // Five parts means 20 body lines, or 1220 bytes, in each on average. Dividing 6100 by 2048
    // would give three, so a part may end well below the limit.
    ASSERT_EQ(5u, msgs.size());
    for (size_t i = 0; i < msgs.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ("Hello (" + std::to_string(i + 1) + "/5)", msgs[i].subject);
        bool last = i + 1 == msgs.size();
        // The two markers are checked in both directions: the first part must lack the "from
        // previous" line and the last part the "in next" line, while the middle parts carry both.
        EXPECT_EQ(!last, msgs[i].text.find("\r[continued in next message]\r") != std::string::npos);
        EXPECT_EQ(i > 0,
                  msgs[i].text.find("[continued from previous message]\r\r") != std::string::npos);
    }
    EXPECT_NE(std::string::npos, msgs[1].text.find("\r21......"));
}

}  // namespace
