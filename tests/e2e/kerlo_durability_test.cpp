// kerlo_durability_test.cpp - kerlo makes mail durable before anything
// depends on it, checked in the order of its system calls under strace:
// the POP3 fetch syncs the message file, AREAS and the packet directory
// before QUIT (which deletes the mail on the server); the NNTP fetch syncs
// a group's file before listing it and AREAS before the newsgroup list is
// replaced (a synced new file renamed over it); a reply file with messages
// left is replaced the same way.  And a packet directory that runs out of
// space (a small tmpfs) is reported with the file and the system's reason
// while the mail stays on the server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/dovecot_server.h"
#include "support/inn_server.h"
#include "support/message_tokens.h"
#include "support/scripted_server.h"
#include "support/test_support.h"
#include "support/syscall_trace.h"
#include "support/tmpfs_mount.h"

namespace {

using qvtest::DovecotServer;
using qvtest::ReadFile;
using qvtest::RunResult;
using qvtest::TempDir;
using qvtest::WriteFile;

// Builds a mail whose token identifies it wherever it ends up. The filler grows in whole lines
// until it reaches the size asked for: for a one-digit n a line is 25 bytes, so 3000 bytes take
// 120 lines and 20000 take 800. Headers and token come on top.
std::string Mail(int n, size_t bodyBytes) {
    std::string body;
    while (body.size() < bodyBytes) body += "filler line of message " + std::to_string(n) + "\n";
    return "From: sender" + std::to_string(n) + "@example.org\nSubject: mail " +
           std::to_string(n) + "\n\nToken: " + qvtest::Token("pop3", n) + "\n" + body;
}

class KerloPop3DurabilityTest : public ::testing::Test {
  protected:
    // FAIL() is fatal here, and gtest then leaves out the test body, so no test runs against a
    // server that did not start.
    void SetUp() override {
        if (!server.Error().empty()) FAIL() << server.Error();
        std::filesystem::create_directory(soup);
    }

    // Writes the configuration as a side effect and returns the finished command line argument for
    // it. The soup directory is not created here; SetUp() has done that.
    std::string Config() {
        std::string cfg = dir / "kerlo.cfg";
        WriteFile(cfg, "SOUPDIR " + soup + "\nPOPHOST 127.0.0.1:" +
                           std::to_string(server.Port()) + "\nPOPUSER " + server.User() +
                           "\nPOPPASS " + server.Password() + "\n");
        return "/config=" + cfg;
    }

    // Tokens in the message files listed in AREAS and on the server.
    std::map<std::string, int> Tokens() {
        std::map<std::string, int> counts;
        // Both places add to the same counts. A token counted 0 times is a lost mail, and one
        // counted twice is a mail both stored and still on the server. A message file that AREAS
        // does not list adds nothing.
        qvtest::CountListedSoupTokens(soup, counts);
        for (const std::string &m : server.Messages()) qvtest::CountTokens(m, counts);
        return counts;
    }

    DovecotServer server;
    TempDir dir;
    // This is built from dir, so it must stay declared after it: members are initialized in the
    // order of their declaration.
    std::string soup = dir.path() + "soup/";
};

TEST_F(KerloPop3DurabilityTest, MessageFileAreasAndFolderAreSyncedBeforeQuit) {
    for (int n = 0; n < 5; ++n) server.AddMessage(Mail(n, 3000));
    qvtest::SyscallTrace trace;
    std::string error;
    // The run is recorded, and the checks below compare positions in the trace. A smaller number
    // means an earlier call.
    RunResult r = trace.Run(qvtest::KerloPath(), {"email", "fetch", Config()}, dir.path(), error);
    ASSERT_EQ("", error);
    ASSERT_EQ(0, r.exitCode) << r.out << r.err;
    // The mail must really have been deleted, or the order of the calls before QUIT would prove
    // nothing.
    ASSERT_EQ(0u, server.MessageCount()) << r.out;

    const std::string msg = soup + "00000000.MSG", areas = soup + "AREAS";
    // The backslashes are doubled because strace prints the line end as the visible characters
    // \r\n, and that printed form is what gets searched.
    long quit = trace.FirstSend("QUIT\\r\\n");
    // A negative position means the call was not found. These checks have to come before the
    // comparisons, since a negative number would pass as "earlier than QUIT".
    ASSERT_GE(quit, 0) << "no QUIT in the trace";
    ASSERT_GE(trace.LastSync(msg), 0) << "the message file is never synced";
    ASSERT_GE(trace.LastSync(areas), 0) << "AREAS is never synced";
    ASSERT_GE(trace.LastSync(soup), 0) << "the packet directory is never synced";
    // Comparing the last write with the last sync makes sure no bytes were added to the file after
    // it was synced.
    EXPECT_LT(trace.LastWrite(msg), trace.LastSync(msg));
    EXPECT_LT(trace.LastSync(msg), trace.FirstWrite(areas)) << "AREAS lists a file not yet durable";
    EXPECT_LT(trace.LastWrite(areas), trace.LastSync(areas));
    EXPECT_LT(trace.LastSync(areas), quit);
    // Syncing a file does not by itself secure its name in the directory. Without this sync a
    // crash could leave the mail deleted on the server and the new file not to be found.
    EXPECT_LT(trace.LastSync(soup), quit);
}

TEST_F(KerloPop3DurabilityTest, FullDiskIsReportedAndTheMailStaysOnTheServer) {
    // The small file system is mounted over the directory SetUp() created. It holds 65536 bytes
    // and the six mails are each over 20000, so at most three fit and the disk fills up during the
    // fetch.
    qvtest::TmpfsMount tmpfs(soup, 64 * 1024);
    // Mounting may not be possible where the tests run, and that says nothing about kerlo, so the
    // test is skipped.
    if (!tmpfs.Error().empty()) GTEST_SKIP() << tmpfs.Error();
    const int count = 6;
    for (int n = 0; n < count; ++n) server.AddMessage(Mail(n, 20000));
    RunResult r = qvtest::RunProgram(qvtest::KerloPath(), {"email", "fetch", Config()}, dir.path());
    // A skipped fetch still ends with exit code 0, so the failure has to be read from the output.
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.out.find(": No space left on device\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("Cannot write to " + soup + "00000000.MSG: No space"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("(skipping email fetch)\n")) << r.out;
    // How many mails remain depends on what was stored before the space ran out, so the test asks
    // for at least one and leaves the exact account to the tokens.
    EXPECT_GT(server.MessageCount(), 0u);
    // Every message is either on the server or in a listed message file.
    std::map<std::string, int> tokens = Tokens();
    // A token that was not found is created with the count 0 by the map, so a lost mail fails here
    // with its number.
    for (int n = 0; n < count; ++n)
        EXPECT_EQ(1, tokens[qvtest::Token("pop3", n)]) << "message " << n;
}

// For news the step that cannot be taken back is the replacement of newsrc, which marks articles
// as read. It takes the place QUIT has in the mail test, and everything stored must be durable
// before it.
TEST(KerloNewsDurabilityTest, GroupFileAndAreasAreSyncedBeforeTheListIsReplaced) {
    qvtest::InnServer inn({"test.one"});
    ASSERT_EQ("", inn.Error());
    ASSERT_TRUE(inn.Post({"From: a@example.org\nNewsgroups: test.one\nSubject: s\n\nbody\n"}));
    TempDir dir;
    const std::string soup = dir.path() + "soup/", newsrc = dir.path() + "newsrc";
    std::filesystem::create_directory(soup);
    WriteFile(newsrc, "test.one\n");
    WriteFile(dir / "kerlo.cfg", "SOUPDIR " + soup + "\nNNTPHOST 127.0.0.1:" +
                                     std::to_string(inn.Port()) + "\nNEWSGROUPS " + newsrc + "\n");
    qvtest::SyscallTrace trace;
    std::string error;
    RunResult r = trace.Run(qvtest::KerloPath(), {"news", "fetch", "/c=" + dir.path() + "kerlo.cfg"},
                            dir.path(), error);
    ASSERT_EQ("", error);
    // The list must have moved on to article 1, or there would be no replacement to look for in
    // the trace.
    ASSERT_EQ("test.one: 0-1\n", ReadFile(newsrc)) << r.out;

    const std::string msg = soup + "00000000.MSG", areas = soup + "AREAS";
    std::string tmp;
    // Besides the position, this fills tmp with the name the list had before the rename. The
    // checks on the temporary file depend on it.
    long replaced = trace.RenameTo(newsrc, tmp);
    ASSERT_GE(replaced, 0) << "the list is not replaced by a rename";
    EXPECT_NE(std::string::npos, tmp.find(".TMP")) << tmp;
    // All four paths must have been synced at least once, so that no negative position slips
    // through the comparisons below.
    for (const std::string &path : {msg, areas, soup, tmp})
        ASSERT_GE(trace.LastSync(path), 0) << path << " is never synced";
    EXPECT_LT(trace.LastWrite(msg), trace.LastSync(msg));
    EXPECT_LT(trace.LastSync(msg), trace.FirstWrite(areas)) << "AREAS lists a file not yet durable";
    EXPECT_LT(trace.LastWrite(areas), trace.LastSync(areas));
    // With the order reversed, a crash in between could leave the article marked as read but not
    // listed, and the next run would not ask for it again.
    EXPECT_LT(trace.LastSync(areas), replaced);
    EXPECT_LT(trace.LastSync(soup), replaced);
    EXPECT_LT(trace.LastWrite(tmp), trace.LastSync(tmp));
    // A rename can reach the disk before the data of the file does. After a crash the list could
    // then be empty or incomplete, with the old one gone.
    EXPECT_LT(trace.LastSync(tmp), replaced) << "the new list is renamed before it is durable";
    // The rename changes the directory that holds newsrc, not the file, so it is this directory
    // that must be synced afterwards.
    EXPECT_GE(trace.SyncAfter(dir.path(), replaced), 0) << "the rename is never made durable";
}

TEST(KerloReplyDurabilityTest, ReplyFileWithMessagesLeftIsReplacedWhenDurable) {
    // The server takes the first article and refuses POST for the second:
    // the reply file is rewritten with the second one only.
    int posts = 0;
    qvtest::ScriptedServer server("200 welcome\r\n", [&posts](qvtest::ScriptedServer &s,
                                                               const std::string &cmd) {
        // The counter goes up just for POST commands, because the comparison on the left is made
        // first. The first POST gets 340, and a later one falls through to the 440 branch.
        if (cmd == "POST" && ++posts == 1) {
            s.Send("340 go\r\n");
            std::string text;
            if (!s.ReadText(text)) return qvtest::ScriptedServer::Hangup;
            s.Send("240 ok\r\n");
        } else if (cmd == "POST") {
            s.Send("440 no more\r\n");
        } else {
            // Any command other than POST is answered as a goodbye and ends the connection, so
            // this script suits a client that posts without asking for anything else first.
            s.Send("205 bye\r\n");
            return qvtest::ScriptedServer::Hangup;
        }
        return qvtest::ScriptedServer::Continue;
    });
    TempDir dir;
    const std::string soup = dir.path() + "soup/";
    std::filesystem::create_directory(soup);
    const std::string first = "Newsgroups: a.b\n\none\n", second = "Newsgroups: a.b\n\ntwo\n";
    WriteFile(soup + "NEWS0000.MSG", qvtest::SoupBinaryRecords({first, second}));
    WriteFile(soup + "REPLIES", "NEWS0000\tnews\tBn\n");
    // The port can be asked for before Start(), which lets the configuration be complete before
    // the server begins to answer.
    WriteFile(dir / "kerlo.cfg", "SOUPDIR " + soup + "\nNNTPHOST 127.0.0.1:" +
                                     std::to_string(server.Port()) + "\n");
    server.Start();
    qvtest::SyscallTrace trace;
    std::string error;
    RunResult r = trace.Run(qvtest::KerloPath(), {"news", "post", "/c=" + dir.path() + "kerlo.cfg"},
                            dir.path(), error);
    server.Join();
    ASSERT_EQ("", error);
    // The accepted article is gone and the refused one is kept byte for byte, so a later run will
    // not post the first one twice.
    ASSERT_EQ(qvtest::SoupBinaryRecords({second}), ReadFile(soup + "NEWS0000.MSG")) << r.out;

    std::string fresh;
    long replaced = trace.RenameTo(soup + "NEWS0000.MSG", fresh);
    ASSERT_GE(replaced, 0) << "the reply file is not replaced by a rename";
    // The new file is written beside the old one under another extension. The old reply file stays
    // whole until the rename puts the new one in its place.
    EXPECT_EQ(soup + "NEWS0000.NEW", fresh);
    ASSERT_GE(trace.LastSync(fresh), 0) << "the new reply file is never synced";
    EXPECT_LT(trace.LastWrite(fresh), trace.LastSync(fresh));
    EXPECT_LT(trace.LastSync(fresh), replaced) << "renamed before it is durable";
    EXPECT_GE(trace.SyncAfter(soup, replaced), 0) << "the rename is never made durable";
}

}  // namespace
