// kerlo_smtp_test.cpp - kerlo posting the mail replies of a SOUP packet to
// a real SMTP server (aiosmtpd) on loopback: envelopes from the headers,
// the data byte-exact on the server's side, Bcc lines never sent, files and
// REPLIES deleted only when everything was handled, test mode.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/smtp_server.h"
#include "support/test_support.h"

namespace {

using qvtest::ReadFile;
using qvtest::RunResult;
using qvtest::SmtpServer;
using qvtest::TempDir;
using qvtest::WriteFile;

// LF to CR LF, as the server stores what it received.
std::string Crlf(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
        out += c;
    }
    return out;
}

class KerloSmtpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!server.Error().empty()) FAIL() << server.Error();
        std::filesystem::create_directory(soup);
    }

    RunResult Kerlo(std::vector<std::string> args) {
        WriteFile(dir / "kerlo.cfg", "SOUPDIR " + soup + "\nHOSTNAME node.example.net\n" +
                                         "SMTPHOST 127.0.0.1:" + std::to_string(server.Port()) +
                                         "\nNNTPHOST 127.0.0.1:1\nLOGFILE " + dir.path() +
                                         "kerlo.log\n");
        args.push_back("/config=" + dir.path() + "kerlo.cfg");
        return qvtest::RunProgram(qvtest::KerloPath(), args, dir.path());
    }

    SmtpServer server;
    TempDir dir;
    std::string soup = dir.path() + "soup/";
};

TEST_F(KerloSmtpTest, PostsEnvelopesFromHeadersAndTheDataByteExactly) {
    const std::string listCopy =
        "From: \"Doe, John\" <john@example.org>\n"
        "To: \"Smith, Ann\" <ann@example.org>, bob@example.org (Bob, the builder),\n"
        "\tdave@example.org\n"
        "Bcc: secret1@example.org,\n"
        " secret2@example.org\n"
        "Cc: Pat O'Neil <pat@example.org>, carol@example.org\n"
        "Subject: dots and lines\n"
        "\n"
        ".\n"
        "..two\n"
        ".leading dot\n"
        "To: body@example.org is no recipient\n"
        "a line already in CR LF\r\n" +
        std::string(300, 'x') + "\n" + "last line without line end";
    const std::string plain = "From: eve@example.org\nTo: frank@example.org\nSubject: p\n\nHi.\n";
    WriteFile(soup + "MAIL0000.MSG", qvtest::SoupBinaryRecords({listCopy, plain}));
    WriteFile(soup + "REPLIES", "MAIL0000\tmail\tbn\n");

    RunResult r = Kerlo({"email", "post", "/verbose"});
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    std::vector<qvtest::StoredMail> mails = server.Mails();
    ASSERT_EQ(2u, mails.size()) << r.out;
    EXPECT_EQ("john@example.org", mails[0].from);
    EXPECT_EQ((std::vector<std::string>{"ann@example.org", "bob@example.org", "dave@example.org",
                                        "secret1@example.org", "secret2@example.org",
                                        "pat@example.org", "carol@example.org"}),
              mails[0].to);
    std::string sent = listCopy;
    sent.erase(sent.find("Bcc:"), sent.find("Cc: Pat") - sent.find("Bcc:"));
    EXPECT_EQ(Crlf(sent) + "\r\n", mails[0].data);
    EXPECT_EQ("eve@example.org", mails[1].from);
    EXPECT_EQ(std::vector<std::string>{"frank@example.org"}, mails[1].to);
    EXPECT_EQ(Crlf(plain), mails[1].data);

    EXPECT_FALSE(qvtest::FileExists(soup + "MAIL0000.MSG"));
    EXPECT_FALSE(qvtest::FileExists(soup + "REPLIES"));
    std::string log = ReadFile(dir / "kerlo.log");
    for (const std::string &text : {r.out, log}) {
        EXPECT_EQ(std::string::npos, text.find("secret")) << text;
        EXPECT_NE(std::string::npos, text.find("Mailing from john@example.org\n")) << text;
        EXPECT_NE(std::string::npos, text.find("Mailing to ann@example.org\n")) << text;
        EXPECT_NE(std::string::npos, text.find("Mailing to 2 Bcc recipients\n")) << text;
    }
    EXPECT_NE(std::string::npos, r.out.find("+ SMTP session successfully terminated\n")) << r.out;
}

TEST_F(KerloSmtpTest, TestModeSendsButKeepsEverything) {
    const std::string mail = "From: a@example.org\nTo: b@example.org\n\nbody\n";
    WriteFile(soup + "MAIL0000.MSG", qvtest::SoupBinaryRecords({mail}));
    WriteFile(soup + "REPLIES", "MAIL0000\tmail\tbn\n");
    RunResult r = Kerlo({"email", "post", "/test"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(1u, server.Mails().size());
    EXPECT_TRUE(qvtest::FileExists(soup + "MAIL0000.MSG"));
    EXPECT_TRUE(qvtest::FileExists(soup + "REPLIES"));
    EXPECT_FALSE(qvtest::FileExists(soup + "MAIL0000.SNT"));
}

TEST_F(KerloSmtpTest, MessagesWithoutSenderOrRecipientStayAndTheRestGoes) {
    const std::string good = "From: a@example.org\nTo: b@example.org\n\ngood\n";
    const std::string noFrom = "To: b@example.org\n\nno sender\n";
    const std::string noTo = "From: a@example.org\nSubject: x\n\nno recipient\n";
    WriteFile(soup + "MAIL0000.MSG", qvtest::SoupBinaryRecords({noFrom, good, noTo}));
    // News lines wait for the news poster, which does not run here.
    WriteFile(soup + "REPLIES", "MAIL0000\tmail\tbn\nNEWS0000\tnews\tBn\n");
    RunResult r = Kerlo({"email", "post"});
    EXPECT_NE(std::string::npos, r.out.find("! No From address specified in message - skipping\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("! No To address specified in message - skipping\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("News found --- will keep REPLIES file\n")) << r.out;
    ASSERT_EQ(1u, server.Mails().size());
    // The file keeps what was not sent, and only that.
    EXPECT_EQ(qvtest::SoupBinaryRecords({noFrom, noTo}), ReadFile(soup + "MAIL0000.MSG"));
    EXPECT_TRUE(qvtest::FileExists(soup + "REPLIES"));
}

TEST_F(KerloSmtpTest, ReplyLinesThatNameFilesOutsideThePacketAreRefused) {
    const std::string mail = "From: a@example.org\nTo: b@example.org\n\nbody\n";
    std::filesystem::create_directory(dir / "outside");
    WriteFile(dir / "outside/MAIL0000.MSG", qvtest::SoupBinaryRecords({mail}));
    WriteFile(soup + "REPLIES", "../outside/MAIL0000\tmail\tbn\n");
    RunResult r = Kerlo({"email", "post"});
    EXPECT_NE(std::string::npos,
              r.out.find("! Bad message file name in REPLIES: ../outside/MAIL0000\n"))
        << r.out;
    EXPECT_TRUE(server.Mails().empty());
    EXPECT_TRUE(qvtest::FileExists(dir / "outside/MAIL0000.MSG"));
    EXPECT_TRUE(qvtest::FileExists(soup + "REPLIES"));
}

}  // namespace
