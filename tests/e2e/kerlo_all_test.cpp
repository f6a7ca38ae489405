// kerlo_all_test.cpp - the node's whole cycle against local servers:
// `kerlo all` posts the replies (mail to aiosmtpd, news to INN), fetches
// mail from Dovecot and news from INN, and `quorvale import` then takes
// everything it fetched into Fidonet packets.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/dovecot_server.h"
#include "support/inn_server.h"
#include "support/smtp_server.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using qvtest::ReadFile;
using qvtest::RunResult;
using qvtest::WriteFile;

// Three local servers are filled, kerlo runs once against all of them, and quorvale then runs on
// the directory kerlo left. The numbers are chosen to differ by source, 2 mails, 3 articles and 1
// article, so a mix-up shows in the counts.
TEST(KerloAllTest, PostsFetchesAndTheGatewayImportsWhatWasFetched) {
    qvtest::DovecotServer pop;
    qvtest::SmtpServer smtp;
    qvtest::InnServer inn({"test.one", "test.two"});
    // An empty string means the server came up. These checks stop the test before any port is put
    // into the configuration.
    ASSERT_EQ("", pop.Error());
    ASSERT_EQ("", smtp.Error());
    ASSERT_EQ("", inn.Error());
    qvtest::TempDir dir;
    for (const char *d : {"soup", "in", "net", "tmp"}) fs::create_directory(dir / d);
    // The trailing slash is needed because file names are simply appended to this string.
    const std::string soup = dir / "soup/";

    for (int n = 1; n <= 2; ++n)
        pop.AddMessage("From: Ann Other <ann@example.org>\nTo: Sysop <uucp@example.net>\n"
                       "Subject: mail " + std::to_string(n) +
                       "\nDate: Mon, 05 Jun 2000 09:03:07 +0200\n\nHello " +
                       std::to_string(n) + "\n");
    std::vector<std::string> news;
    for (int n = 1; n <= 3; ++n)
        news.push_back("From: poster@example.org\nNewsgroups: test.one\nSubject: news " +
                       std::to_string(n) + "\n\nArticle " + std::to_string(n) + "\n");
    ASSERT_TRUE(inn.Post(news));
    // What the last export left: one mail, one article.
    WriteFile(soup + "MAIL0000.MSG",
              qvtest::SoupBinaryRecords({"From: sysop@example.net\nTo: friend@example.org\n"
                                         "Subject: out\n\nOutgoing mail\n"}));
    // The outgoing article goes to test.two, which is otherwise empty. Whatever is fetched from
    // that group later must be this article.
    WriteFile(soup + "NEWS0000.MSG",
              qvtest::SoupBinaryRecords({"From: sysop@example.net\nNewsgroups: test.two\n"
                                         "Subject: out\n\nOutgoing article\n"}));
    WriteFile(soup + "REPLIES", "MAIL0000\tmail\tbn\nNEWS0000\tnews\tBn\n");
    // No ranges follow the names, so nothing counts as read and the fetch starts at the first
    // article of each group.
    WriteFile(dir / "newsrc", "test.one\ntest.two\n");
    // The ports are known once the servers run, so the configuration is put together here and not
    // kept as a fixed file.
    WriteFile(dir / "kerlo.cfg",
              "SOUPDIR " + soup + "\nHOSTNAME node.example.net\nSMTPHOST 127.0.0.1:" +
                  std::to_string(smtp.Port()) + "\nNNTPHOST 127.0.0.1:" +
                  std::to_string(inn.Port()) + "\nPOPHOST 127.0.0.1:" +
                  std::to_string(pop.Port()) + "\nPOPUSER " + pop.User() + "\nPOPPASS " +
                  pop.Password() + "\nNEWSGROUPS " + dir.path() + "newsrc\n");

    RunResult k = qvtest::RunProgram(qvtest::KerloPath(),
                                     {"all", "/config=" + dir.path() + "kerlo.cfg"}, dir.path());
    ASSERT_EQ(0, k.exitCode) << k.out << k.err;
    // The exit code is not enough, since kerlo can skip a transfer and still return 0. The printed
    // note is what gives a skipped step away.
    EXPECT_EQ(std::string::npos, k.out.find("(skipping")) << k.out;
    ASSERT_EQ(1u, smtp.Mails().size()) << k.out;
    // at(0) throws when there is no recipient, which fails the test instead of reading past the
    // end.
    EXPECT_EQ("friend@example.org", smtp.Mails()[0].to.at(0));
    ASSERT_EQ(1u, inn.Articles("test.two").size());
    EXPECT_FALSE(qvtest::FileExists(soup + "REPLIES"));
    EXPECT_FALSE(qvtest::FileExists(soup + "MAIL0000.MSG"));
    EXPECT_FALSE(qvtest::FileExists(soup + "NEWS0000.MSG"));
    // Fetched mail is deleted on the server, so an empty mailbox means both mails were taken.
    EXPECT_EQ(0u, pop.MessageCount());
    // The article posted first is fetched with the others.
    EXPECT_EQ("00000000\tEmail\tbn\n00000001\ttest.one\tBn\n00000002\ttest.two\tBn\n",
              ReadFile(soup + "AREAS"));
    // The upper ends are the last articles fetched, 3 in test.one and 1 in test.two.
    EXPECT_EQ("test.one: 0-3\ntest.two: 0-1\n", ReadFile(dir / "newsrc"));

    WriteFile(dir / "quorvale.cfg", "FidoAddr 2:292/1\nAddrMap 2:292/100 uucp@example.net Sysop\n"
                                    "MailerType ArcMail\nInboundDir " + dir / "in/" +
                                        "\nNetmailDir " + dir / "net/" + "\nSoupDir " + soup +
                                        "\nTempDir " + dir / "tmp/" + "\n");
    RunResult q = qvtest::RunProgram(qvtest::QuorvalePath(),
                                     {"import", "/config=" + dir.path() + "quorvale.cfg"},
                                     dir.path());
    EXPECT_EQ(0, q.exitCode) << q.err;
    for (const char *area : {"Importing Email\n", "Importing test.one\n", "Importing test.two\n"})
        EXPECT_NE(std::string::npos, q.err.find(area)) << q.err;
    // Each string joins the total to the mail and news counts that follow it, so a right total
    // with a wrong split between mail and news would still fail.
    for (const char *count : {"-> 2 message(s) imported\nmail: 2 ",
                              "-> 3 message(s) imported\nmail: 0         news: 3 ",
                              "-> 1 message(s) imported\nmail: 0         news: 1 "})
        EXPECT_NE(std::string::npos, q.err.find(count)) << q.err;
    EXPECT_FALSE(qvtest::FileExists(soup + "AREAS"));
    size_t packets = 0;
    for (const auto &e : fs::directory_iterator(dir / "in"))
        if (e.path().extension() == ".PKT") ++packets;
    // The number of packets is left open, as it depends on how the import divides the messages
    // among them.
    EXPECT_GT(packets, 0u);
}

}  // namespace
