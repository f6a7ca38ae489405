// kerlo_nntp_test.cpp - kerlo against a real INN on loopback: fetching the
// new articles of the listed groups byte-exactly, the ranges written back,
// a refused group dropped, test mode; the group list with LIST and with
// NEWGROUPS; posting news replies.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/inn_server.h"
#include "support/test_support.h"

namespace {

using qvtest::InnServer;
using qvtest::ReadFile;
using qvtest::RunResult;
using qvtest::TempDir;
using qvtest::WriteFile;

// Splits a SOUP message file into its records, each a four-byte big-endian length followed by that
// many bytes. The length bytes 00 00 01 02 stand for 258. Empty input gives an empty vector. The
// loop condition keeps the start position passed to substr within the string, so it does not
// throw.
std::vector<std::string> Records(const std::string &bytes) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos + 4 <= bytes.size()) {
        // The casts to unsigned char keep bytes of 0x80 and above from being sign-extended, and
        // widening to size_t before the shift keeps the top byte from overflowing an int.
        size_t len = (size_t{static_cast<unsigned char>(bytes[pos])} << 24) |
                     (size_t{static_cast<unsigned char>(bytes[pos + 1])} << 16) |
                     (size_t{static_cast<unsigned char>(bytes[pos + 2])} << 8) |
                     size_t{static_cast<unsigned char>(bytes[pos + 3])};
        pos += 4;
        out.push_back(bytes.substr(pos, len));
        pos += len;
    }
    // The position falls short of the size when one to three stray bytes are left over, and passes
    // it when a length claims more than the file holds. substr cuts such a record short without
    // complaint, so this is the check that reports it.
    EXPECT_EQ(pos, bytes.size()) << "the file ends inside a record";
    return out;
}

std::string Article(const std::string &group, int n, const std::string &body) {
    return "From: poster" + std::to_string(n) + "@example.org\nNewsgroups: " + group +
           "\nSubject: article " + std::to_string(n) + "\n\n" + body;
}

// Both kerlo and the server run for real. What passes from one run to the next within a test is
// the newsrc file and the packet directory, which Kerlo() leaves alone.
class KerloNntpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // FAIL() in SetUp makes gtest skip the test body, so no test runs against a server that
        // did not start.
        if (!server.Error().empty()) FAIL() << server.Error();
        std::filesystem::create_directory(soup);
    }

    // The arguments are taken by value because the configuration path is appended to them. The
    // configuration is written anew for each run and holds the server's current port.
    RunResult Kerlo(std::vector<std::string> args) {
        WriteFile(dir / "kerlo.cfg", "SOUPDIR " + soup + "\nNNTPHOST 127.0.0.1:" +
                                         std::to_string(server.Port()) + "\nNEWSGROUPS " +
                                         dir.path() + "newsrc\nLOGFILE " + dir.path() +
                                         "kerlo.log\n");
        args.push_back("/config=" + dir.path() + "kerlo.cfg");
        return qvtest::RunProgram(qvtest::KerloPath(), args, dir.path());
    }

    InnServer server{{"test.one", "test.two", "test.ro n"}};
    TempDir dir;
    // Built from dir, so dir has to be declared before it. File names are appended directly, hence
    // the final slash.
    std::string soup = dir.path() + "soup/";
};

TEST_F(KerloNntpTest, FetchesNewArticlesOnlyAndWritesTheRangesBack) {
    std::vector<std::string> posted;
    for (int n = 1; n <= 5; ++n)
        posted.push_back(Article("test.one", n, "body " + std::to_string(n) + "\n.dot\n..two\n"));
    ASSERT_TRUE(server.Post(posted));
    // The comparison is made with the articles as the server holds them, not as they were posted,
    // because those are the bytes a fetch receives.
    std::vector<std::string> held = server.Articles("test.one");
    ASSERT_EQ(5u, held.size());
    // One line per case: articles 1-2 already read, a group without a range, and a group the
    // server does not carry.
    WriteFile(dir / "newsrc", "test.one: 1-2\ntest.two\ntest.gone: 1-5\n");

    RunResult r = Kerlo({"news", "fetch", "/verbose"});
    EXPECT_EQ(0, r.exitCode) << r.out;
    EXPECT_NE(std::string::npos,
              r.out.find("There are 3 new messages (3-5) in this newsgroup.\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("! Wasn't able to select newsgroup test.gone - skipping\n"))
        << r.out;
    // test.two has no articles yet, so it gets neither a message file nor a line in AREAS.
    EXPECT_EQ("00000000\ttest.one\tBn\n", ReadFile(soup + "AREAS"));
    // The vector counts from zero, so articles 3 to 5 are elements 2 to 4.
    EXPECT_EQ((std::vector<std::string>{held[2], held[3], held[4]}),
              Records(ReadFile(soup + "00000000.MSG")));
    // The rewritten list moves test.one on to 1-5, gives the empty group the range 0-0 and leaves
    // out the refused group.
    EXPECT_EQ("test.one: 1-5\ntest.two: 0-0\n", ReadFile(dir / "newsrc"));
    EXPECT_NE(std::string::npos, r.out.find("+ NNTP session successfully terminated\n"));

    // Nothing new: nothing fetched, the list stays.
    RunResult again = Kerlo({"news", "fetch"});
    EXPECT_EQ("00000000\ttest.one\tBn\n", ReadFile(soup + "AREAS")) << again.out;
    EXPECT_EQ("test.one: 1-5\ntest.two: 0-0\n", ReadFile(dir / "newsrc"));

    // Test mode fetches and lists, but the list is not rewritten.
    ASSERT_TRUE(server.Post({Article("test.two", 6, "six\n")}));
    RunResult test = Kerlo({"news", "fetch", "/test"});
    EXPECT_EQ("00000000\ttest.one\tBn\n00000001\ttest.two\tBn\n", ReadFile(soup + "AREAS"))
        << test.out;
    EXPECT_EQ("test.one: 1-5\ntest.two: 0-0\n", ReadFile(dir / "newsrc"));
    // The test run left test.two at 0-0, so this run fetches the same article again. It lands in
    // the next free number, 00000002, with the same bytes as 00000001, and now the range moves to
    // 0-1.
    RunResult real = Kerlo({"news", "fetch"});
    EXPECT_EQ(ReadFile(soup + "00000001.MSG"), ReadFile(soup + "00000002.MSG")) << real.out;
    EXPECT_EQ("test.one: 1-5\ntest.two: 0-1\n", ReadFile(dir / "newsrc"));
}

TEST_F(KerloNntpTest, WritesTheGroupListAndTheNewGroups) {
    WriteFile(dir / "newsrc", "");
    RunResult r = Kerlo({"news", "fetch", "/list=" + dir.path() + "groups"});
    EXPECT_EQ(0, r.exitCode) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("* Fetching newsgroup list into " + dir.path() + "groups\n"));
    std::string groups = ReadFile(dir / "groups");
    EXPECT_NE(std::string::npos, groups.find("test.one\n")) << groups;
    EXPECT_NE(std::string::npos, groups.find("test.two\n")) << groups;
    EXPECT_NE(std::string::npos, groups.find("test.ro [no posting]\n")) << groups;

    // The groups were made in 2023: new since 2000 (sent as "00"), not since 2025.
    RunResult since = Kerlo({"news", "fetch", "/list=" + dir.path() + "new;2000-01-01"});
    EXPECT_NE(std::string::npos,
              since.out.find("* Fetching new newsgroups since 00-01-01 00:00:00 into "))
        << since.out;
    std::string fresh = ReadFile(dir / "new");
    EXPECT_NE(std::string::npos, fresh.find("test.one\n")) << fresh;
    EXPECT_NE(std::string::npos, fresh.find("test.ro [no posting]\n")) << fresh;
    Kerlo({"news", "fetch", "/list=" + dir.path() + "none;2025-06-30;12:00:00"});
    EXPECT_EQ("", ReadFile(dir / "none"));
}

TEST_F(KerloNntpTest, PostsNewsRepliesAndDeletesThem) {
    // The bodies cover lines that begin with dots, a body line that looks like a header, and a
    // last line without a line end.
    std::vector<std::string> articles = {
        Article("test.two", 1, "first\n.\n..\n.dot line\n"),
        "From: b@example.org\nNewsgroups: test.one,test.two\nSubject: cross\n\nNewsgroups: body\n",
        Article("test.two", 3, "third, no line end"),
    };
    WriteFile(soup + "NEWS0000.MSG", qvtest::SoupBinaryRecords(articles));
    // REPLIES names the message file without its extension, so NEWS0000 refers to NEWS0000.MSG.
    WriteFile(soup + "REPLIES", "NEWS0000\tnews\tBn\n");
    RunResult r = Kerlo({"news", "post"});
    EXPECT_EQ(0, r.exitCode) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("* Posting article to test.one,test.two\n")) << r.out;
    // The group names must come from the header alone; the line "Newsgroups: body" after the blank
    // line is text.
    EXPECT_EQ(std::string::npos, r.out.find("* Posting article to body")) << r.out;
    std::vector<std::string> two = server.Articles("test.two");
    // Fatal on a mismatch, because the next checks index the vector.
    ASSERT_EQ(3u, two.size()) << r.out;
    EXPECT_EQ("first\n.\n..\n.dot line\n", qvtest::BodyOf(two[0]));
    EXPECT_EQ("Newsgroups: body\n", qvtest::BodyOf(two[1]));
    // The missing final line end is supplied on the way, so this body comes back one character
    // longer than it was written.
    EXPECT_EQ("third, no line end\n", qvtest::BodyOf(two[2]));
    // The cross-posted article is the one that reached test.one, and it also counts among the
    // three in test.two.
    EXPECT_EQ(1u, server.Articles("test.one").size());
    EXPECT_FALSE(qvtest::FileExists(soup + "NEWS0000.MSG"));
    EXPECT_FALSE(qvtest::FileExists(soup + "REPLIES"));
}

}  // namespace
