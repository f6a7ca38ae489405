// kerlo_smtp_faults_test.cpp - kerlo's mail poster against a scripted SMTP
// server: multi-line greeting and answers, temporary refusals after DATA
// and after the message (the message stays queued, what the server took is
// not sent again), a permanent refusal after the message, every recipient
// refused, and a server that never greets.

#include <gtest/gtest.h>

#include <filesystem>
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

std::string Mail(int n) {
    return "From: sender@example.org\nTo: rcpt" + std::to_string(n) +
           "@example.org\nSubject: mail " + std::to_string(n) + "\n\nbody " + std::to_string(n) +
           "\n";
}

// An SMTP server that accepts everything, with these exceptions: the answer
// to DATA or to the end of message number `faultAt` (1-based), and the
// answers to the recipients.
struct SmtpScript {
    std::string greeting = "220 scripted ESMTP\r\n";
    std::string heloAnswer = "250 hello\r\n";
    std::string mailAnswer = "250 ok\r\n";
    std::string rcptAnswer = "250 ok\r\n";
    int faultAt = 0;
    std::string dataAnswerAtFault, endAnswerAtFault;
    int messages = 0;

    ScriptedServer::Next operator()(ScriptedServer &s, const std::string &cmd) {
        if (cmd.rfind("HELO ", 0) == 0) {
            s.Send(heloAnswer);
        } else if (cmd.rfind("MAIL FROM:", 0) == 0) {
            s.Send(mailAnswer);
        } else if (cmd.rfind("RCPT TO:", 0) == 0) {
            s.Send(rcptAnswer);
        } else if (cmd == "DATA") {
            ++messages;
            if (messages == faultAt && !dataAnswerAtFault.empty()) {
                s.Send(dataAnswerAtFault);
                return ScriptedServer::Continue;
            }
            s.Send("354 go ahead\r\n");
            std::string text;
            if (!s.ReadText(text)) return ScriptedServer::Hangup;
            s.Send(messages == faultAt && !endAnswerAtFault.empty() ? endAnswerAtFault
                                                                    : "250 queued\r\n");
        } else if (cmd == "RSET") {
            s.Send("250 reset\r\n");
        } else if (cmd == "QUIT") {
            s.Send("221 bye\r\n");
            return ScriptedServer::Hangup;
        } else {
            s.Send("500 what?\r\n");
        }
        return ScriptedServer::Continue;
    }
};

class KerloSmtpFaultTest : public ::testing::Test {
  protected:
    KerloSmtpFaultTest() {
        std::filesystem::create_directory(soup);
        WriteFile(soup + "MAIL0000.MSG", qvtest::SoupBinaryRecords({Mail(1), Mail(2), Mail(3)}));
        WriteFile(soup + "REPLIES", "MAIL0000\tmail\tbn\n");
    }

    RunResult Kerlo(ScriptedServer &server) {
        WriteFile(dir / "kerlo.cfg", "SOUPDIR " + soup + "\nHOSTNAME node.example.net\n" +
                                         "SMTPHOST 127.0.0.1:" + std::to_string(server.Port()) +
                                         "\nLOGFILE " + dir.path() + "kerlo.log\n");
        server.Start();
        RunResult r = qvtest::RunProgram(qvtest::KerloPath(),
                                         {"email", "post", "/c=" + dir.path() + "kerlo.cfg"},
                                         dir.path());
        server.Join();
        return r;
    }

    TempDir dir;
    std::string soup = dir.path() + "soup/";
};

TEST_F(KerloSmtpFaultTest, MultiLineGreetingAndAnswersAreReadWhole) {
    SmtpScript script;
    script.greeting = "220-scripted.example ESMTP\r\n220-second line\r\n220 ready\r\n";
    script.heloAnswer = "250-hello\r\n250-PIPELINING\r\n250 8BITMIME\r\n";
    script.mailAnswer = "250-sender\r\n250 ok\r\n";
    ScriptedServer server(script.greeting, std::ref(script));
    RunResult r = Kerlo(server);
    EXPECT_EQ(0, r.exitCode);
    ASSERT_EQ(3u, server.texts.size()) << r.out;
    EXPECT_EQ(qvtest::WireText(Mail(1)), server.texts[0]);
    std::vector<std::string> expected = {"HELO node.example.net",
                                         "MAIL FROM:<sender@example.org>",
                                         "RCPT TO:<rcpt1@example.org>", "DATA"};
    EXPECT_EQ(expected, std::vector<std::string>(server.commands.begin(),
                                                 server.commands.begin() + 4));
    EXPECT_EQ("QUIT", server.commands.back());
    EXPECT_FALSE(qvtest::FileExists(soup + "MAIL0000.MSG"));
    EXPECT_FALSE(qvtest::FileExists(soup + "REPLIES"));
}

TEST_F(KerloSmtpFaultTest, TemporaryRefusalsKeepTheMessageQueuedAndNothingIsSentTwice) {
    struct Row {
        const char *name;
        std::string dataAnswer, endAnswer;
        std::vector<std::string> left;  // records left in the file
        bool skipped;                   // the run ended on its failure path
        size_t received;
    } rows[] = {
        {"4xx after DATA", "451 try later\r\n", "", {Mail(2), Mail(3)}, true, 1},
        {"4xx after the message", "", "452 no room now\r\n", {Mail(2)}, false, 3},
        {"5xx after the message", "", "554 rejected\r\n", {}, false, 3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(soup + "MAIL0000.MSG", qvtest::SoupBinaryRecords({Mail(1), Mail(2), Mail(3)}));
        WriteFile(soup + "REPLIES", "MAIL0000\tmail\tbn\n");
        SmtpScript script;
        script.faultAt = 2;
        script.dataAnswerAtFault = row.dataAnswer;
        script.endAnswerAtFault = row.endAnswer;
        ScriptedServer server(script.greeting, std::ref(script));
        RunResult r = Kerlo(server);
        EXPECT_EQ(row.received, server.texts.size()) << r.out;
        EXPECT_EQ(row.skipped, r.out.find("(skipping email post)\n") != std::string::npos)
            << r.out;
        EXPECT_EQ("QUIT", server.commands.back());
        if (row.left.empty()) {
            EXPECT_FALSE(qvtest::FileExists(soup + "MAIL0000.MSG"));
            EXPECT_FALSE(qvtest::FileExists(soup + "REPLIES"));
        } else {
            EXPECT_EQ(qvtest::SoupBinaryRecords(row.left), ReadFile(soup + "MAIL0000.MSG"));
            EXPECT_TRUE(qvtest::FileExists(soup + "REPLIES")) << "REPLIES keeps its line";
        }
        EXPECT_FALSE(qvtest::FileExists(soup + "MAIL0000.SNT"));
        EXPECT_FALSE(qvtest::FileExists(soup + "MAIL0000.NEW"));
    }
}

TEST_F(KerloSmtpFaultTest, EveryRecipientRefused) {
    for (const char *answer : {"550 no such user\r\n", "450 mailbox busy\r\n"}) {
        SCOPED_TRACE(answer);
        WriteFile(soup + "MAIL0000.MSG", qvtest::SoupBinaryRecords({Mail(1)}));
        WriteFile(soup + "REPLIES", "MAIL0000\tmail\tbn\n");
        SmtpScript script;
        script.rcptAnswer = answer;
        ScriptedServer server(script.greeting, std::ref(script));
        RunResult r = Kerlo(server);
        EXPECT_NE(std::string::npos, r.out.find("! Recipient refused by SMTP server\n")) << r.out;
        EXPECT_TRUE(server.texts.empty());
        EXPECT_EQ("RSET", server.commands[server.commands.size() - 2]);
        // Refused for good: the message is done with; for now: it waits.
        bool temporary = answer[0] == '4';
        EXPECT_EQ(temporary, qvtest::FileExists(soup + "MAIL0000.MSG"));
        EXPECT_EQ(temporary, qvtest::FileExists(soup + "REPLIES"));
    }
}

TEST_F(KerloSmtpFaultTest, ServerThatNeverGreetsIsLeftAfterTheTimeLimit) {
    qv::Socket silent;
    ASSERT_GE(silent.Create(), 0);
    ASSERT_EQ(0, silent.Passive(0, 1, 0x7f000001));
    WriteFile(dir / "kerlo.cfg", "SOUPDIR " + soup + "\nHOSTNAME node.example.net\n" +
                                     "SMTPHOST 127.0.0.1:" + std::to_string(silent.LocalPort()) +
                                     "\n");
    RunResult r = qvtest::RunProgram(qvtest::KerloPath(),
                                     {"email", "post", "/c=" + dir.path() + "kerlo.cfg"},
                                     dir.path());
    EXPECT_NE(std::string::npos,
              r.out.find("Timeout - SMTP host did not answer\n(skipping email post)\n"))
        << r.out;
    EXPECT_EQ(qvtest::SoupBinaryRecords({Mail(1), Mail(2), Mail(3)}),
              ReadFile(soup + "MAIL0000.MSG"));
    EXPECT_TRUE(qvtest::FileExists(soup + "REPLIES"));
}

}  // namespace
