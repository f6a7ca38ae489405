// kerlo_refusal_test.cpp - BOUNCES Yes: mail the SMTP server refuses for
// good (the sender, every recipient, some recipients, the message) and an
// article INN refuses (441) come back to their author as a notice in the
// SOUP folder, listed in AREAS, with the server's whole answer, the
// refused recipients and the original header (never its Bcc lines); a
// refusal for now stays queued.  The next `quorvale import` makes netmail
// of the notices, which crashmail tosses into the author's netmail area.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/crashmail_harness.h"
#include "support/inn_server.h"
#include "support/smtp_server.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using qvtest::InnServer;
using qvtest::RunResult;
using qvtest::TempDir;
using qvtest::WriteFile;

// Mail of the gateway's sysop (AddrMap 2:292/100 uucp@example.net Sysop).
std::string Mail(const std::string &to, const std::string &subject, const std::string &extra = "") {
    return "From: Sysop <uucp@example.net>\nTo: " + to + "\n" + extra + "Subject: " + subject +
           "\n\nHello " + subject + "\n";
}

// The records of a "b" message file.
std::vector<std::string> Records(const std::string &bytes) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos + 4 <= bytes.size()) {
        size_t len = (size_t{static_cast<unsigned char>(bytes[pos])} << 24) |
                     (size_t{static_cast<unsigned char>(bytes[pos + 1])} << 16) |
                     (size_t{static_cast<unsigned char>(bytes[pos + 2])} << 8) |
                     size_t{static_cast<unsigned char>(bytes[pos + 3])};
        out.push_back(bytes.substr(pos + 4, len));
        pos += 4 + len;
    }
    return out;
}

class KerloRefusalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char *d : {"in", "soup", "net", "tmp"}) fs::create_directory(dir / d);
    }
    RunResult Kerlo(const std::vector<std::string> &words, const std::string &lines) {
        WriteFile(dir / "kerlo.cfg", "SOUPDIR " + soup + "\nHOSTNAME gate.example.net\nBOUNCES Yes\n" +
                                         lines);
        std::vector<std::string> args = words;
        args.push_back("/config=" + dir / "kerlo.cfg");
        return qvtest::RunProgram(qvtest::KerloPath(), args, dir.path());
    }
    // The notices now in the SOUP folder, from the files AREAS lists.
    std::vector<std::string> Notices() {
        std::vector<std::string> out;
        std::string areas = qvtest::ReadFile(soup + "AREAS");
        for (size_t pos = 0; pos < areas.size();) {
            size_t eol = areas.find('\n', pos);
            std::string line = areas.substr(pos, eol - pos);
            pos = eol + 1;
            EXPECT_NE(std::string::npos, line.find("\tEmail\tbn")) << line;
            for (const std::string &r : Records(qvtest::ReadFile(soup + line.substr(0, 8) + ".MSG")))
                out.push_back(r);
        }
        return out;
    }
    RunResult Import() {
        WriteFile(dir / "quorvale.cfg",
                  "FidoAddr 2:292/1\nAddrMap 2:292/100 uucp@example.net Sysop\n"
                  "MailerType ArcMail\nInboundDir " +
                      dir / "in/" + "\nNetmailDir " + dir / "net/" + "\nSoupDir " + soup +
                      "\nTempDir " + dir / "tmp/" + "\n");
        return qvtest::RunProgram(qvtest::QuorvalePath(),
                                  {"import", "/config=" + dir / "quorvale.cfg"}, dir.path());
    }
    // crashmail of node 2:292/100 tosses the gateway's packets.
    std::vector<qvtest::StoredMsg> Tossed() {
        qvtest::CrashmailSetup setup;
        setup.base = dir / "cm/";
        setup.inbound = dir / "in";
        setup.aka = "2:292/100";
        setup.node = "2:292/1";
        setup.areas = {{"NETMAIL", "MSG", dir / "msg/netmail"}, {"BAD", "MSG", dir / "msg/bad"}};
        qvtest::WriteCrashmailPrefs(setup);
        qvtest::CrashmailRun tossed = qvtest::CrashmailToss(setup);
        EXPECT_EQ(0, tossed.run.exitCode) << tossed.run.out << tossed.log;
        EXPECT_TRUE(qvtest::ReadMsgFolder(dir / "msg/bad").empty()) << tossed.log;
        return qvtest::ReadMsgFolder(dir / "msg/netmail");
    }

    TempDir dir;
    std::string soup = dir.path() + "soup/";
};

TEST_F(KerloRefusalTest, MailRefusedForGoodComesBackAsNetmail) {
    qvtest::SmtpServerOptions options;
    options.refusals = true;
    qvtest::SmtpServer server(options);
    ASSERT_EQ("", server.Error());
    const std::string everyRecipient = Mail("refused1@example.org, refused2@example.org", "nobody",
                                            "Bcc: refused-member@example.org\n");
    const std::string someRecipients =
        Mail("ann@example.org, refused3@example.org", "partly", "Bcc: refused-hidden@example.org\n");
    const std::string content = Mail("bob@example.org", "content REFUSE-ME");
    const std::string sender =
        "From: blocked@example.net\nTo: carl@example.org\nSubject: blocked\n\nx\n";
    const std::string later = Mail("later@example.org", "for now");
    WriteFile(soup + "MAIL0000.MSG",
              qvtest::SoupBinaryRecords({everyRecipient, someRecipients, content, sender, later}));
    WriteFile(soup + "REPLIES", "MAIL0000\tmail\tbn\n");

    RunResult r = Kerlo({"email", "post"}, "SMTPHOST 127.0.0.1:" + std::to_string(server.Port()) + "\n");
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.out.find("* Refusal returned to uucp@example.net\n")) << r.out;
    ASSERT_EQ(1u, server.Mails().size()) << r.out;  // ann got the partly refused mail
    // Only the mail refused for now stays queued.
    EXPECT_EQ(qvtest::SoupBinaryRecords({later}), qvtest::ReadFile(soup + "MAIL0000.MSG"));

    std::vector<std::string> notices = Notices();
    ASSERT_EQ(4u, notices.size()) << r.out;
    const std::string &first = notices[0];
    EXPECT_NE(std::string::npos, first.find("To: Sysop <uucp@example.net>\n")) << first;
    EXPECT_NE(std::string::npos, first.find("Subject: Undelivered mail: nobody\n")) << first;
    EXPECT_NE(std::string::npos, first.find("Refused recipients:\n    refused1@example.org\n"
                                            "    refused2@example.org\n    (and 1 Bcc recipients)\n"))
        << first;
    // The whole multi-line answer, and the original header without its Bcc.
    EXPECT_NE(std::string::npos,
              first.find("    550-5.1.1 <refused1@example.org>: the account does not exist here.\n"
                         "    550 5.1.1 Check the address and try again.\n"))
        << first;
    EXPECT_NE(std::string::npos, first.find("    To: refused1@example.org, refused2@example.org\n"));
    EXPECT_EQ(std::string::npos, first.find("refused-member")) << first;
    EXPECT_NE(std::string::npos, notices[1].find("    refused3@example.org\n")) << notices[1];
    EXPECT_EQ(std::string::npos, notices[1].find("refused-hidden")) << notices[1];
    EXPECT_EQ(std::string::npos, notices[1].find("    ann@example.org\n")) << notices[1];
    EXPECT_NE(std::string::npos, notices[2].find("    554 5.7.1 Message refused")) << notices[2];
    EXPECT_NE(std::string::npos, notices[2].find("    bob@example.org\n")) << notices[2];
    EXPECT_NE(std::string::npos, notices[3].find("To: blocked@example.net\n")) << notices[3];
    EXPECT_NE(std::string::npos, notices[3].find("    553 5.7.1 Sender address rejected")) << notices[3];

    // The import makes netmail to the author of them; the tosser takes it.
    RunResult imported = Import();
    ASSERT_EQ(0, imported.exitCode) << imported.out << imported.err;
    if (!qvtest::CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
    std::vector<qvtest::StoredMsg> netmail = Tossed();
    ASSERT_GE(netmail.size(), 3u);
    EXPECT_EQ("Sysop", netmail[0].header.toName);
    EXPECT_EQ("Undelivered mail: nobody", netmail[0].header.subject);
    EXPECT_NE(std::string::npos, netmail[0].text.find("550 5.1.1 Check the address and try again.\r"))
        << netmail[0].text;
    EXPECT_NE(std::string::npos, netmail[0].text.find("refused2@example.org\r"));
    EXPECT_EQ("Undelivered mail: partly", netmail[1].header.subject);
}

TEST_F(KerloRefusalTest, ArticleRefusedWith441ComesBackToItsAuthor) {
    InnServer server({"local.test"});
    ASSERT_EQ("", server.Error());
    const std::string article =
        "From: Sysop <uucp@example.net>\nNewsgroups: no.such.group\nSubject: lost\n\ntext\n";
    WriteFile(soup + "NEWS0000.MSG", qvtest::SoupBinaryRecords({article}));
    WriteFile(soup + "REPLIES", "NEWS0000\tnews\tBn\n");
    RunResult r = Kerlo({"news", "post"}, "NNTPHOST 127.0.0.1:" + std::to_string(server.Port()) + "\n");
    EXPECT_NE(std::string::npos, r.out.find("* Refusal returned to Sysop <uucp@example.net>\n"))
        << r.out;
    EXPECT_FALSE(qvtest::FileExists(soup + "NEWS0000.MSG"));
    std::vector<std::string> notices = Notices();
    ASSERT_EQ(1u, notices.size());
    EXPECT_NE(std::string::npos, notices[0].find("Subject: Article not posted: lost\n")) << notices[0];
    EXPECT_NE(std::string::npos, notices[0].find("Newsgroups:\n    no.such.group\n")) << notices[0];
    EXPECT_NE(std::string::npos, notices[0].find("    441 ")) << notices[0];

    RunResult imported = Import();
    ASSERT_EQ(0, imported.exitCode) << imported.out << imported.err;
    if (!qvtest::CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
    std::vector<qvtest::StoredMsg> netmail = Tossed();
    ASSERT_EQ(1u, netmail.size());
    EXPECT_EQ("Sysop", netmail[0].header.toName);
    EXPECT_EQ("Article not posted: lost", netmail[0].header.subject);
    EXPECT_NE(std::string::npos, netmail[0].text.find("441 ")) << netmail[0].text;
}

}  // namespace
