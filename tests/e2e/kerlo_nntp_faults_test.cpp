// kerlo_nntp_faults_test.cpp - kerlo's news transfers against a scripted
// NNTP server: POST refused (440) and an article refused after its end
// (441); a connection dropped in the middle of an article, with a missing
// article passed over, and the next run taking up exactly where the
// stored articles end.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/scripted_server.h"
#include "support/test_support.h"

namespace {

using qvtest::ReadFile;
using qvtest::RunResult;
using qvtest::ScriptedServer;
using qvtest::TempDir;
using qvtest::WriteFile;

// The last line begins with a dot on purpose. NNTP doubles such a dot on the wire, so an article
// compares equal to its stored record only if the doubling was undone on receipt.
std::string Article(int n) {
    return "From: a@example.org\nNewsgroups: test.x\nSubject: " + std::to_string(n) +
           "\n\nbody " + std::to_string(n) + "\n.dot\n";
}

// Splits a message file into its messages. Each has a four-byte length in front, highest byte
// first: 00 00 01 02 stands for 258 bytes.
std::vector<std::string> Records(const std::string &bytes) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos + 4 <= bytes.size()) {
        // The cast to unsigned char keeps bytes from 0x80 up from turning negative where char is
        // signed, which would spoil the length.
        size_t len = (size_t{static_cast<unsigned char>(bytes[pos])} << 24) |
                     (size_t{static_cast<unsigned char>(bytes[pos + 1])} << 16) |
                     (size_t{static_cast<unsigned char>(bytes[pos + 2])} << 8) |
                     size_t{static_cast<unsigned char>(bytes[pos + 3])};
        pos += 4;
        out.push_back(bytes.substr(pos, len));
        // substr() stops at the end of the data, but pos moves on by the full announced length. A
        // record cut short therefore leaves pos past the end, and one to three stray bytes leave
        // it before the end. The check after the loop catches both.
        pos += len;
    }
    EXPECT_EQ(pos, bytes.size()) << "the file ends inside a record";
    return out;
}

// An NNTP server with the group test.x holding articles 1 to 4 (3 missing);
// article `dropAt` is cut off in the middle.  POST answers as set.
struct NntpScript {
    // Zero switches the drop off, since the group has no article 0.
    int dropAt = 0;
    std::string postAnswer = "340 send it\r\n";
    std::string endAnswer = "240 article received\r\n";

    ScriptedServer::Next operator()(ScriptedServer &s, const std::string &cmd) {
        if (cmd == "GROUP test.x") {
            // The numbers are the count, the lowest and the highest article: 3 articles between 1
            // and 4, which leaves room for the missing one.
            s.Send("211 3 1 4 test.x\r\n");
        } else if (cmd.rfind("GROUP ", 0) == 0) {
            s.Send("411 no such group\r\n");
        } else if (cmd.rfind("ARTICLE ", 0) == 0) {
            // "ARTICLE " is eight characters long, and the rest must be a number. stoi() would
            // throw on a message id, so the script relies on articles being asked for by number.
            int n = std::stoi(cmd.substr(8));
            if (n == 3) {
                s.Send("423 no such article\r\n");
                return ScriptedServer::Continue;
            }
            std::string wire = "220 " + std::to_string(n) + " <a" + std::to_string(n) +
                               "@example.org>\r\n" + qvtest::WireText(Article(n));
            if (n == dropAt) {
                // The last 8 bytes and the closing dot line are held back before the connection
                // ends, so the client has part of the text but no sign that it is complete.
                s.Send(wire.substr(0, wire.size() - 8));
                return ScriptedServer::Hangup;
            }
            s.Send(wire + ".\r\n");
        } else if (cmd == "POST") {
            s.Send(postAnswer);
            // Only an answer starting with 3 invites the article. After a refusal the client sends
            // no text, and waiting for it would swallow the next command.
            if (postAnswer[0] != '3') return ScriptedServer::Continue;
            std::string text;
            if (!s.ReadText(text)) return ScriptedServer::Hangup;
            // endAnswer goes to the first article received, and later ones are accepted. That lets
            // a test refuse one article and watch what happens to the next.
            s.Send(s.texts.size() == 1 ? endAnswer : "240 article received\r\n");
        } else if (cmd == "QUIT") {
            s.Send("205 bye\r\n");
            return ScriptedServer::Hangup;
        } else {
            s.Send("500 what?\r\n");
        }
        return ScriptedServer::Continue;
    }
};

class KerloNntpFaultTest : public ::testing::Test {
  protected:
    // The members are set up before the constructor body runs, so soup already has its path here.
    KerloNntpFaultTest() { std::filesystem::create_directory(soup); }

    // Runs kerlo once against the given server. The configuration is written anew each time
    // because every server has its own port, so a test can call this twice with different servers
    // on the same directory. Start() must come before the program and Join() after it; the tests
    // look at the recorded commands and texts once this has returned.
    RunResult Kerlo(ScriptedServer &server, const std::vector<std::string> &words,
                    const std::string &extra = "") {
        WriteFile(dir / "kerlo.cfg", "SOUPDIR " + soup + "\nNNTPHOST 127.0.0.1:" +
                                         std::to_string(server.Port()) + "\nNEWSGROUPS " +
                                         dir.path() + "newsrc\nLOGFILE " + dir.path() +
                                         "kerlo.log\n" + extra);
        std::vector<std::string> args = words;
        args.push_back("/c=" + dir.path() + "kerlo.cfg");
        server.Start();
        RunResult r = qvtest::RunProgram(qvtest::KerloPath(), args, dir.path());
        server.Join();
        return r;
    }

    TempDir dir;
    // Depends on dir and must stay declared below it.
    std::string soup = dir.path() + "soup/";
};

TEST_F(KerloNntpFaultTest, LogsInAgainOn480AndNeverPassesOverAnArticleAnswered480) {
    // The server asks for a login again at GROUP (after the one made up
    // front), and refuses article 4 with 480.
    NntpScript script;
    int groups = 0;
    // The handler answers the login and the two 480 cases itself and passes everything else to the
    // ordinary script.
    ScriptedServer server("200 welcome\r\n", [&](ScriptedServer &s, const std::string &cmd) {
        if (cmd == "AUTHINFO USER reader") {
            s.Send("381 password please\r\n");
        } else if (cmd == "AUTHINFO PASS news-pw") {
            // The counter is raised only when the command is this GROUP, so the first one gets 480
            // and the repeated one reaches the script.
            s.Send("281 welcome\r\n");
        } else if (cmd == "GROUP test.x" && groups++ == 0) {
            s.Send("480 authentication required\r\n");
        } else if (cmd == "ARTICLE 4") {
            s.Send("480 authentication required\r\n");
        } else {
            return script(s, cmd);
        }
        return ScriptedServer::Continue;
    });
    WriteFile(dir / "newsrc", "test.x\n");
    RunResult r = Kerlo(server, {"news", "fetch"}, "NNTPUSER reader\nNNTPPASS news-pw\n");
    std::vector<std::string> expected = {"AUTHINFO USER reader", "AUTHINFO PASS news-pw",
                                         "GROUP test.x",         "AUTHINFO USER reader",
                                         "AUTHINFO PASS news-pw", "GROUP test.x"};
    // The length is checked first because the comparison below takes that many entries from the
    // front. Later commands, such as those for the articles, are not compared.
    ASSERT_GE(server.commands.size(), expected.size()) << r.out;
    EXPECT_EQ(expected, std::vector<std::string>(server.commands.begin(),
                                                 server.commands.begin() + expected.size()));
    EXPECT_NE(std::string::npos, r.out.find("NNTP host returned error: 480")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("(skipping news fetch)")) << r.out;
    // Articles 1 and 2 are stored and marked; 4 is asked for again next time.
    EXPECT_EQ("test.x: 0-2\n", ReadFile(dir / "newsrc"));
    // The log must not contain the password, although it was sent twice.
    EXPECT_EQ(std::string::npos, ReadFile(dir / "kerlo.log").find("news-pw"));
}

// POST is refused before any text is sent, so the run must leave the reply file and REPLIES
// exactly as they were.
TEST_F(KerloNntpFaultTest, RefusedPostEndsTheRunAndKeepsEverything) {
    WriteFile(soup + "NEWS0000.MSG", qvtest::SoupBinaryRecords({Article(1), Article(2)}));
    WriteFile(soup + "REPLIES", "NEWS0000\tnews\tBn\n");
    NntpScript script;
    script.postAnswer = "440 posting not permitted\r\n";
    // std::ref makes the server use this script object itself and not a copy. The script must
    // therefore outlive the server's run.
    ScriptedServer server("201 no posting\r\n", std::ref(script));
    RunResult r = Kerlo(server, {"news", "post"});
    EXPECT_NE(std::string::npos, r.out.find("! NNTP server doesn't allow us to post\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("(skipping news post)\n")) << r.out;
    EXPECT_EQ(std::string::npos, ReadFile(dir / "kerlo.log").find("doesn't allow"))
        << "the refusal is shown on the screen only";
    EXPECT_EQ(qvtest::SoupBinaryRecords({Article(1), Article(2)}), ReadFile(soup + "NEWS0000.MSG"));
    EXPECT_TRUE(qvtest::FileExists(soup + "REPLIES"));
}

TEST_F(KerloNntpFaultTest, ArticleRefusedAfterItsEndCountsAsHandled) {
    WriteFile(soup + "NEWS0000.MSG", qvtest::SoupBinaryRecords({Article(1), Article(2)}));
    WriteFile(soup + "REPLIES", "NEWS0000\tnews\tBn\n");
    NntpScript script;
    script.endAnswer = "441 posting failed\r\n";
    ScriptedServer server("200 welcome\r\n", std::ref(script));
    RunResult r = Kerlo(server, {"news", "post"});
    EXPECT_NE(std::string::npos, r.out.find("! NNTP server did not accept message\n")) << r.out;
    // Two texts arrived, so the refusal of the first article did not end the run.
    ASSERT_EQ(2u, server.texts.size());
    EXPECT_EQ(qvtest::WireText(Article(2)), server.texts[1]);
    // The refused article is not kept for another try: both files are gone, just as after a full
    // success.
    EXPECT_FALSE(qvtest::FileExists(soup + "NEWS0000.MSG"));
    EXPECT_FALSE(qvtest::FileExists(soup + "REPLIES"));
}

TEST_F(KerloNntpFaultTest, ConnectionDroppedInAnArticleKeepsWhatWasStored) {
    // The second group stands behind the one where the connection drops. Its range 5-9 shows
    // whether groups not reached keep their place in the list.
    WriteFile(dir / "newsrc", "test.x\ntest.other: 5-9\n");
    NntpScript script;
    script.dropAt = 2;
    ScriptedServer server("200 welcome\r\n", std::ref(script));
    RunResult r = Kerlo(server, {"news", "fetch"});
    EXPECT_NE(std::string::npos, r.out.find("Unable to fetch message\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("(skipping news fetch)\n")) << r.out;
    EXPECT_EQ("00000000\ttest.x\tBn\n", ReadFile(soup + "AREAS"));
    // The part of article 2 that did arrive must not be in the file, and Records() also checks
    // that no piece of a record is left at its end.
    EXPECT_EQ(std::vector<std::string>{Article(1)}, Records(ReadFile(soup + "00000000.MSG")));
    // The mark ends at 1, matching the one stored article, so nothing is skipped and nothing is
    // fetched twice.
    EXPECT_EQ("test.x: 0-1\ntest.other: 5-9\n", ReadFile(dir / "newsrc"));

    // The next run asks for article 2 on; article 3 is missing and passed over.
    NntpScript good;
    ScriptedServer again("200 welcome\r\n", std::ref(good));
    RunResult r2 = Kerlo(again, {"news", "fetch"});
    EXPECT_EQ(0, r2.exitCode);
    // The 3 is worked out from the range, 4 - 2 + 1, and not from what exists: article 3 is
    // missing, so two messages are stored.
    EXPECT_NE(std::string::npos, r2.out.find("There are 3 new messages (2-4)")) << r2.out;
    // The first run's file was not imported and still holds number 0, so this run writes to the
    // next number.
    EXPECT_EQ((std::vector<std::string>{Article(2), Article(4)}),
              Records(ReadFile(soup + "00000001.MSG")));
    // The mark reaches 4 across the gap at 3. The script answers 411 for test.other, and that
    // group is no longer in the list.
    EXPECT_EQ("test.x: 0-4\n", ReadFile(dir / "newsrc"));
}

}  // namespace
