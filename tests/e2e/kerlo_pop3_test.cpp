// kerlo_pop3_test.cpp - kerlo fetching mail from a real Dovecot POP3 server
// on loopback into a SOUP packet: byte-exact records, deletion, test mode,
// an empty mailbox, FETCHONLY, a wrong password, a refused connection and
// the next file number of a second run.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/dovecot_server.h"
#include "support/test_support.h"

namespace {

using qvtest::DovecotServer;
using qvtest::ReadFile;
using qvtest::RunResult;
using qvtest::TempDir;
using qvtest::WriteFile;

// The records of a length-prefixed ("b") message file; a damaged record
// fails the test.
std::vector<std::string> Records(const std::string &bytes) {
    // The loop runs as long as a single byte is left, so a cut length word is noticed here and not
    // skipped. The bytes 00 00 00 05 announce a record of five bytes.
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        EXPECT_LE(pos + 4, bytes.size()) << "cut length word";
        // EXPECT_LE records the failure but does not leave the function, so this break keeps the
        // code below from reading past the end.
        if (pos + 4 > bytes.size()) break;
        size_t len = (size_t{static_cast<unsigned char>(bytes[pos])} << 24) |
                     (size_t{static_cast<unsigned char>(bytes[pos + 1])} << 16) |
                     (size_t{static_cast<unsigned char>(bytes[pos + 2])} << 8) |
                     size_t{static_cast<unsigned char>(bytes[pos + 3])};
        pos += 4;
        // substr shortens a record that runs past the end, and the position then lies beyond the
        // size, which ends the loop. The failure recorded here is what marks the result as
        // damaged.
        EXPECT_LE(pos + len, bytes.size()) << "record runs past the end";
        out.push_back(bytes.substr(pos, len));
        pos += len;
    }
    return out;
}

// Works on a copy, so that two lists of messages can be compared without regard to the order in
// which the server handed them out.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::string Message(const std::string &from, const std::string &subject, const std::string &body) {
    return "From: " + from + "\nTo: node@example.net\nSubject: " + subject + "\n\n" + body;
}

// Every test gets its own mailbox and packet directory, while several runs of kerlo inside one
// test share both. That is how file numbers and leftover mail are followed from run to run.
class KerloPop3Test : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!server.Error().empty()) FAIL() << server.Error();
    }

    // Writes the configuration and runs kerlo with `args`.
    RunResult Kerlo(std::vector<std::string> args, const std::string &extraConfig = "",
                    const std::string &password = "") {
        // extraConfig comes last because some tests repeat POPHOST in it and rely on the later
        // line taking effect. An empty password stands for the server's real one, so a test cannot
        // use this parameter to try an empty password.
        std::string cfg = "SOUPDIR " + dir.path() + "soup\n" +
                          "POPHOST 127.0.0.1:" + std::to_string(server.Port()) + "\n" + "POPUSER " +
                          server.User() + "\n" + "POPPASS " +
                          (password.empty() ? server.Password() : password) + "\n" + "LOGFILE " +
                          dir.path() + "kerlo.log\n" + extraConfig;
        WriteFile(dir / "kerlo.cfg", cfg);
        args.push_back("/config=" + dir.path() + "kerlo.cfg");
        return qvtest::RunProgram(qvtest::KerloPath(), args, dir.path());
    }

    std::string Soup(const std::string &name) { return ReadFile(dir.path() + "soup/" + name); }
    // Lets a test tell a missing file from an empty one, a difference that matters where nothing
    // should have been written.
    bool SoupHas(const std::string &name) {
        return qvtest::FileExists(dir.path() + "soup/" + name);
    }

    DovecotServer server;
    TempDir dir;
    // The initialiser also creates the directory, so it exists before the test body starts. It
    // reads dir, which therefore has to be declared first.
    std::string soupDir = [this] {
        std::string d = dir.path() + "soup";
        std::filesystem::create_directory(d);
        return d;
    }();
};

TEST_F(KerloPop3Test, FetchesEveryMessageByteExactlyAndDeletesIt) {
    // The cases are a very long line, lines made of dots, a message without a body and one of
    // about a megabyte, each a place where line handling or buffering could change bytes.
    std::string longLine(20000, 'L');
    std::vector<std::string> mails = {
        Message("Alice <alice@example.org>", "plain", "Hello.\nSecond line.\n"),
        Message("bob@example.org", "dots", ".\n..\n.leading dot\n...three\nend .\n"),
        Message("Carol <carol@example.org>", "long line", longLine + "\nafter\n"),
        Message("dave@example.org", "empty body", ""),
        Message("Eve <eve@example.org>", "big",
                [] {
                    std::string b;
                    // Stops at the first line that brings the text to 1000000 bytes or more. The
                    // number in each line makes a lost or repeated stretch show up in the
                    // comparison.
                    for (int i = 0; b.size() < 1000000; ++i)
                        b += "line " + std::to_string(i) + "\n";
                    return b;
                }()),
    };
    for (const auto &m : mails) server.AddMessage(m);

    RunResult r = Kerlo({"email", "fetch"});
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("There are 5 messages")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("* Message from Alice <alice@example.org>")) << r.out;
    EXPECT_EQ("00000000\tEmail\tbn\n", Soup("AREAS"));
    // Sorted on both sides, so the check is about the exact bytes of each message and not the
    // order of retrieval.
    EXPECT_EQ(Sorted(mails), Sorted(Records(Soup("00000000.MSG"))));
    EXPECT_EQ(0u, server.MessageCount());
    std::string log = ReadFile(dir / "kerlo.log");
    // Position 0 means the log has to begin with this banner, not merely contain it.
    EXPECT_EQ(0u, log.find("--- Kerlo-Linux v1.00  ")) << log;
    EXPECT_EQ(std::string::npos, log.find("Fetching message")) << "progress is screen only";
}

TEST_F(KerloPop3Test, TestModeKeepsMailAndSecondRunTakesNextNumber) {
    server.AddMessage(Message("a@example.org", "one", "1\n"));
    server.AddMessage(Message("b@example.org", "two", "2\n"));

    // The commands are given by their first letters and in the other order from most tests here.
    // Test mode must write the messages while leaving both on the server.
    RunResult first = Kerlo({"f", "e", "/test"});
    EXPECT_EQ(0, first.exitCode);
    EXPECT_EQ(2u, server.MessageCount());
    EXPECT_EQ(2u, Records(Soup("00000000.MSG")).size());

    RunResult second = Kerlo({"fetch", "email"});
    EXPECT_EQ(0, second.exitCode) << second.out;
    // The test run's file is listed as well, so the second run takes 00000001 and appends its
    // line. Both fetched the same two mails, hence the equal files.
    EXPECT_EQ("00000000\tEmail\tbn\n00000001\tEmail\tbn\n", Soup("AREAS"));
    EXPECT_EQ(Soup("00000000.MSG"), Soup("00000001.MSG"));
    EXPECT_EQ(0u, server.MessageCount());
}

TEST_F(KerloPop3Test, EmptyMailboxWritesNothing) {
    // "localhost" may name ::1 first, where nothing listens: the next
    // address is tried.
    RunResult r =
        Kerlo({"email", "fetch"}, "POPHOST localhost:" + std::to_string(server.Port()) + "\n");
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.out.find("There are no messages on the POP3 server.\n"))
        << r.out;
    // No file is created ahead of need: with nothing to fetch, neither a message file nor an AREAS
    // line is left behind.
    EXPECT_FALSE(SoupHas("AREAS"));
    EXPECT_FALSE(SoupHas("00000000.MSG"));
}

TEST_F(KerloPop3Test, FetchOnlyLeavesOtherSendersOnTheServer) {
    // The address differs in case from the one in FETCHONLY below, so the comparison has to ignore
    // case for this mail to be fetched.
    std::string wanted = Message("Alice <Alice@Example.org>", "wanted", "keep me\n");
    server.AddMessage(wanted);
    server.AddMessage(Message("Spammer (bulk) <spam@example.com>", "unwanted", "no\n"));
    // A From line without an address cannot match the list, and the output calls its sender
    // "unknown".
    server.AddMessage(Message("nobody", "no address", "no\n"));

    RunResult r = Kerlo({"email", "fetch"}, "FETCHONLY alice@example.org\n");
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos,
              r.out.find("spam@example.com is not on fetch-only list --- skipping"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("unknown is not on fetch-only list --- skipping"))
        << r.out;
    EXPECT_EQ(std::vector<std::string>{wanted}, Records(Soup("00000000.MSG")));
    // The two skipped mails must still be there; only the fetched one is deleted.
    EXPECT_EQ(2u, server.MessageCount());

    // Nothing matches: every message examined, an empty file still listed.
    RunResult none = Kerlo({"email", "fetch"}, "FETCHONLY carol@example.org\n");
    EXPECT_EQ(0, none.exitCode);
    EXPECT_EQ("", Soup("00000001.MSG"));
    EXPECT_EQ("00000000\tEmail\tbn\n00000001\tEmail\tbn\n", Soup("AREAS"));
    EXPECT_EQ(2u, server.MessageCount());
}

TEST_F(KerloPop3Test, WrongPasswordIsReportedAndNeverShown) {
    server.AddMessage(Message("a@example.org", "one", "1\n"));
    const std::string wrong = "Wr0ng-Secret-Text";
    // Run with /verbose so that the additional session messages are searched for the password too.
    RunResult r = Kerlo({"email", "fetch", "/verbose"}, "", wrong);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.out.find("POP3 host returned error: -ERR")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("(skipping email fetch)\n")) << r.out;
    std::string log = ReadFile(dir / "kerlo.log");
    // Neither the password that was tried nor the right one may appear on the screen, in the error
    // output or in the log.
    for (const std::string &text : {r.out, r.err, log}) {
        EXPECT_EQ(std::string::npos, text.find(wrong));
        EXPECT_EQ(std::string::npos, text.find(server.Password()));
    }
    EXPECT_FALSE(SoupHas("AREAS"));
    EXPECT_EQ(1u, server.MessageCount());
}

TEST_F(KerloPop3Test, RefusedConnection) {
    int port = qvtest::FreeLoopbackPort();
    // This POPHOST follows the one for the running server and replaces it, so the connection goes
    // to a port where nothing is expected to listen.
    RunResult r = Kerlo({"email", "fetch"}, "POPHOST 127.0.0.1:" + std::to_string(port) + "\n");
    EXPECT_EQ(0, r.exitCode);
    // The two lines are searched for as one string, so the reason must be followed directly by the
    // notice that the fetch was skipped.
    EXPECT_NE(std::string::npos, r.out.find("Cannot connect to host 127.0.0.1 at port " +
                                            std::to_string(port) + "\n(skipping email fetch)\n"))
        << r.out;
    EXPECT_FALSE(SoupHas("AREAS"));
}

}  // namespace
