// pop3_answer_test.cpp - sender extraction, answer classification and the
// host:port forms of a server setting.

#include <gtest/gtest.h>

#include <string>

#include "fetcher/host_port.h"
#include "fetcher/pop3.h"

namespace qv {
namespace {

TEST(Pop3AnswerTest, ProcessEmail) {
    struct Row {
        const char *from;
        size_t max;
        const char *expected;
    } rows[] = {
        {"Alice Example <alice@example.org>", 128, "alice@example.org"},
        {"bob@example.org (Bob)", 128, "bob@example.org"},
        {"bob@example.org\n", 128, "bob@example.org"},
        {"\"Carol\" <carol@example.org>, dave@example.org", 128, "carol@example.org"},
        {"no address here", 128, "unknown"},
        {"", 128, "unknown"},
        {"x@example.org", 5, "x@ex"},
        {"@", 128, "@"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.from);
        EXPECT_EQ(row.expected, processemail(row.from, row.max));
    }
}

TEST(Pop3AnswerTest, GetPopAnswer) {
    Socket listener;
    ASSERT_GE(listener.Create(), 0);
    ASSERT_EQ(0, listener.Passive(0, 1, 0x7f000001));
    Socket client;
    client.Create();
    ASSERT_EQ(0, client.Connect("127.0.0.1", listener.LocalPort()));
    auto server = listener.Accept();
    ASSERT_NE(nullptr, server);
    KerloLog log;
    struct Row {
        const char *sent;
        int result;
        const char *output;
    } rows[] = {
        {"+OK ready\r\n", POP_OK, ""},
        {"+ok\r\n", POP_OK, ""},
        {"-ERR bad password\r\n", POP_ERR, "POP3 host returned error: -ERR bad password\r\n"},
        {"-err x\r\n", POP_ERR, "POP3 host returned error: -err x\r\n"},
        {"* hello\r\n", -1, "POP3 host did not send valid answer\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.sent);
        server->Send(row.sent);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(row.result, getpopanswer(client, log));
        EXPECT_EQ(row.output, ::testing::internal::GetCapturedStdout());
    }
    client.ulTimeout = 1;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(-1, getpopanswer(client, log));
    EXPECT_EQ("Timeout - POP3 host did not answer\n", ::testing::internal::GetCapturedStdout());
    server->Close();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(-1, getpopanswer(client, log));
    EXPECT_EQ("!!! Error 0 on recv() nr 1\nReceive: connection closed by peer\n",
              ::testing::internal::GetCapturedStdout());
}

TEST(Pop3AnswerTest, HostAndPort) {
    struct Row {
        const char *text;
        bool ok;
        const char *host;
        uint16_t port;
    } rows[] = {
        {"pop.example.net", true, "pop.example.net", 110},
        {"pop.example.net:1100", true, "pop.example.net", 1100},
        {"127.0.0.1:995", true, "127.0.0.1", 995},
        {"[::1]:1100", true, "::1", 1100},
        {"[fe80::1]", true, "fe80::1", 110},
        {"::1", true, "::1", 110},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:12x", false, "", 0},
        {"[::1", false, "", 0},
        {"[::1]1100", false, "", 0},
        {"", false, "", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        std::string host;
        uint16_t port = 0;
        EXPECT_EQ(row.ok, splithostport(row.text, 110, host, port));
        if (row.ok) {
            EXPECT_EQ(row.host, host);
            EXPECT_EQ(row.port, port);
        }
    }
}

}  // namespace
}  // namespace qv
