// message_text_test.cpp - a message as it goes out: dot-stuffing, CR LF
// line ends, Bcc lines left out, the end mark.  The same bytes whether the
// message is held in memory (its body made ready in one piece) or read
// from its file line by line.

#include "fetcher/message_text.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

namespace qv {
namespace {

// Everything sent through `send` (given a socket) as the peer receives it.
template <typename SendFn>
std::string Received(SendFn &&send) {
    int fds[2];
    EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
    std::string got;
    std::thread reader([&] {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[1], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    });
    {
        Socket sock;
        sock.iSock = fds[0];
        EXPECT_TRUE(send(sock));
    }
    reader.join();
    ::close(fds[1]);
    return got;
}

TEST(MessageTextTest, InMemoryAndFileSendTheSameText) {
    std::string longLine(70000, 'z');
    struct Row {
        const char *name;
        std::string text;
        std::string expected;
    } rows[] = {
        {"plain", "To: a@b\n\nhello\n", "To: a@b\r\n\r\nhello\r\n.\r\n"},
        {"dots", "To: a@b\n\n.\n..x\n.y\nz.\n", "To: a@b\r\n\r\n..\r\n...x\r\n..y\r\nz.\r\n.\r\n"},
        {"crlf and bare cr", "To: a@b\r\n\r\na\r\nb\rc\r\n\r\n",
         "To: a@b\r\n\r\na\r\nb\rc\r\n\r\n.\r\n"},
        {"no last line feed", "To: a@b\n\nend", "To: a@b\r\n\r\nend\r\n.\r\n"},
        {"last line a dot and cr", "To: a@b\n\n.\r", "To: a@b\r\n\r\n..\r\n.\r\n"},
        {"bcc left out", "Bcc: x@y,\n z@w\nTo: a@b\n\nBcc: body@keeps\n",
         "To: a@b\r\n\r\nBcc: body@keeps\r\n.\r\n"},
        {"headers only", "To: a@b\n", "To: a@b\r\n.\r\n"},
        {"empty body", "To: a@b\n\n", "To: a@b\r\n\r\n.\r\n"},
        {"long line", "To: a@b\n\n." + longLine + "\n", "To: a@b\r\n\r\n.." + longLine + "\r\n.\r\n"},
    };
    KerloLog log;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        OutgoingText text;
        std::string memory = Received([&](Socket &sock) {
            text.Prepare(MessageSource(row.text), true);
            return text.Send(sock, log, "mem");
        });
        EXPECT_EQ(row.expected, memory);
        FILE *file = std::tmpfile();
        ASSERT_NE(nullptr, file);
        std::fwrite(row.text.data(), 1, row.text.size(), file);
        std::fflush(file);
        std::string scratch;
        std::string streamed = Received([&](Socket &sock) {
            MessageSource source(file, 0, static_cast<int64_t>(row.text.size()));
            return sendmessage(sock, log, source, "file", true, scratch);
        });
        std::fclose(file);
        EXPECT_EQ(row.expected, streamed);
    }
}

}  // namespace
}  // namespace qv
