// socket_test.cpp - Socket against a loopback listener of its own: line
// carving, time limit, closed peer, connecting, file sending.

#include "fetcher/socket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace qv {
namespace {

// Each test joins a client and a server Socket over loopback inside one process, writes known
// bytes on one side and checks what the other side hands out. Received text is read from szOutBuf
// for the length that the call returned, and iEol tells whether that piece reached its line end.
// Where the sender has to pause or sends more than the kernel may buffer, it runs on a thread of
// its own. The remaining tests cover failed connects, socket options, an IPv6 peer and files sent
// in three ways.
constexpr uint32_t kLoopback = 0x7f000001;

// A connected pair: `client` connected by Connect, `server` accepted.
struct Pair {
    // Port 0 lets the kernel choose a free port, which LocalPort then reports to the client.
    // Connect can finish before Accept is called because the kernel completes the handshake for a
    // listening socket, so one thread can build both ends in this order.
    Socket listener;
    Socket client;
    std::unique_ptr<Socket> server;
    Pair() {
        EXPECT_GE(listener.Create(), 0);
        EXPECT_EQ(0, listener.Passive(0, 1, kLoopback));
        EXPECT_GE(client.Create(), 0);
        EXPECT_EQ(0, client.Connect("127.0.0.1", listener.LocalPort()));
        server = listener.Accept();
        EXPECT_NE(nullptr, server);
    }
};

// What one RecvTeol call should give: the bytes in szOutBuf, and iEol as 1 when they end the line
// or 0 when more of the same line follows.
struct Piece {
    std::string text;
    int eol;
};

// A CR directly before LF belongs to the line end, and another CR becomes a blank, so "a\r\r\n"
// comes out as "a \r\n". One call returns at most 16383 bytes: 20000 x's give 16383 with iEol 0,
// then the other 3617 plus CR LF with iEol 1.
TEST(SocketTest, RecvTeolCarvesLines) {
    std::string longLine(20000, 'x');
    // The CR is byte 16383, the last one that fits, and its LF is byte 16384. The first piece has
    // to stop after the 16382 y's, so that CR LF stays together in the second piece and the CR is
    // not taken for a lone one.
    std::string crAtLimit = std::string(16382, 'y') + "\r\n";
    struct Row {
        const char *name;
        std::string sent;
        std::vector<Piece> expected;
    } rows[] = {
        {"crlf", "+OK hello\r\n", {{"+OK hello\r\n", 1}}},
        {"bare lf", "line\n", {{"line\n", 1}}},
        {"inner cr", "ab\rcd\r\n", {{"ab cd\r\n", 1}}},
        {"two lines one receive", "one\r\ntwo\r\n", {{"one\r\n", 1}, {"two\r\n", 1}}},
        {"cr cr lf", "a\r\r\n", {{"a \r\n", 1}}},
        {"long line",
         longLine + "\r\n",
         {{longLine.substr(0, 16383), 0}, {longLine.substr(16383) + "\r\n", 1}}},
        {"cr at the limit", crAtLimit, {{crAtLimit.substr(0, 16382), 0}, {"\r\n", 1}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Pair pair;
        ASSERT_EQ(static_cast<int>(row.sent.size()),
                  pair.server->Send(row.sent.data(), row.sent.size()));
        for (const Piece &piece : row.expected) {
            int n = pair.client.RecvTeol();
            // The length is asserted first, because the next line builds a string from n bytes and
            // a result of -1 must not get there.
            ASSERT_EQ(static_cast<int>(piece.text.size()), n);
            EXPECT_EQ(piece.text, std::string(pair.client.szOutBuf, n));
            EXPECT_EQ(piece.eol, pair.client.iEol);
        }
    }
}

TEST(SocketTest, LinesSurviveAnyChunking) {
    // The same stream sent in small pieces, with a CR LF split between sends.
    Pair pair;
    // The pauses make it likely that the parts arrive in separate receives. The CR after "b" meets
    // its LF in the next part and ends the line, while the CR after "line" is followed by "x" and
    // has to become a blank, so a trailing CR cannot be judged until the next byte is there.
    std::thread writer([&] {
        const char *parts[] = {"+OK a", "b\r", "\nsecond", " line\r", "x\r\n.\r\n"};
        for (const char *part : parts) {
            pair.server->Send(part);
            usleep(20000);
        }
    });
    const char *expected[] = {"+OK ab\r\n", "second line x\r\n", ".\r\n"};
    for (const char *line : expected) {
        int n = pair.client.RecvTeol();
        ASSERT_GT(n, 0);
        EXPECT_EQ(line, std::string(pair.client.szOutBuf, n));
    }
    writer.join();
}

TEST(SocketTest, BulkTransferKeepsEveryByte) {
    Pair pair;
    std::string body;
    for (int i = 0; body.size() < 3000000; ++i)
        body += "line " + std::to_string(i) + std::string(i % 300, 'z') + "\r\n";
    // Three million bytes can exceed what the kernel buffers for a connection, so a Send on the
    // reading thread could block forever with nobody receiving.
    std::thread writer([&] { pair.server->Send(body.data(), body.size()); });
    std::string got;
    while (got.size() < body.size()) {
        int n = pair.client.RecvTeol();
        ASSERT_GT(n, 0);
        got.append(pair.client.szOutBuf, n);
    }
    writer.join();
    EXPECT_EQ(body, got);
}

TEST(SocketTest, TimeLimitAndClosedPeer) {
    Pair pair;
    pair.client.ulTimeout = 1;
    // Silence for the one second set above gives 0, which keeps a time limit apart from the -1 of
    // a closed or failed connection.
    EXPECT_EQ(0, pair.client.RecvTeol());
    pair.server->Send("partial");
    pair.server->Close();
    ::testing::internal::CaptureStdout();
    // The unfinished "partial" is not handed out as a line: the close turns the call into -1. The
    // printed error number is 0 because an orderly close is not a system error.
    EXPECT_EQ(-1, pair.client.RecvTeol());
    EXPECT_EQ("!!! Error 0 on recv() nr 1\n", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ("Receive: connection closed by peer", pair.client.ErrorText("Receive"));
}

TEST(SocketTest, ConnectFailuresAndOptions) {
    Socket s;
    ASSERT_GE(s.Create(), 0);
    // The top-level name "invalid" is reserved and never resolves, so this fails at the name
    // lookup. The same Socket is then used for the refused connect below.
    EXPECT_EQ(-1, s.Connect("no-such-host.invalid", 110));
    // A port that was just free: nobody listens there.
    uint16_t port;
    {
        Socket probe;
        probe.Create();
        ASSERT_EQ(0, probe.Passive(0, 1, kLoopback));
        port = probe.LocalPort();
    }
    EXPECT_EQ(-1, s.Connect("127.0.0.1", port));
    EXPECT_EQ("Connect: Connection refused", s.ErrorText("Connect"));

    Pair pair;
    // Starting from 0 means that the check below passes only if getsockopt reports the option as
    // set.
    int on = 0;
    socklen_t len = sizeof on;
    ASSERT_EQ(0, getsockopt(pair.client.iSock, IPPROTO_TCP, TCP_NODELAY, &on, &len));
    EXPECT_NE(0, on);
    EXPECT_EQ("127.0.0.1", pair.server->PeerIp());
    pair.client.Close();
    EXPECT_EQ(-1, pair.client.iSock);
    EXPECT_EQ(kSocketDefaultTimeout, pair.client.ulTimeout);
}

TEST(SocketTest, ConnectsOverIpv6) {
    // The listener is made with plain system calls because Passive is given a 32-bit IPv4 address
    // in these tests. Machines without IPv6 skip the test instead of failing it.
    int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) GTEST_SKIP() << "no IPv6 here";
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    socklen_t len = sizeof a;
    // The address was bound with port 0, so the port to connect to is known only after asking the
    // kernel.
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ASSERT_EQ(0, ::listen(fd, 1));
    Socket s;
    s.Create();
    EXPECT_EQ(0, s.Connect("::1", ntohs(a.sin6_port)));
    int peer = ::accept(fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(5, ::write(peer, "+OK\r\n", 5));
    EXPECT_EQ(5, s.RecvTeol());
    ::close(peer);
    ::close(fd);
}

// SendDotText turns LF into CR LF, doubles a dot that starts a line and closes with CR LF, a dot
// and CR LF; "a\n.b\nlast" becomes 17 bytes. That closing CR LF comes even after a final LF, which
// leaves an empty line in the second row. SendText converts line ends but adds no dots and no
// ending, and SendBinary changes nothing.
TEST(SocketTest, SendsFiles) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "msg.txt", "a\n.b\nlast");
    qvtest::WriteFile(dir / "ends.txt", "a\n..\n");
    struct Row {
        const char *name;
        int kind;  // 0 SendDotText, 1 SendText, 2 SendBinary
        const char *file;
        long offset;
        std::string expected;
    } rows[] = {
        {"dot text", 0, "msg.txt", 0, "a\r\n..b\r\nlast\r\n.\r\n"},
        {"dot text ending in lf", 0, "ends.txt", 0, "a\r\n...\r\n\r\n.\r\n"},
        {"text from offset", 1, "msg.txt", 2, ".b\r\nlast"},
        {"binary from offset", 2, "msg.txt", 5, "last"},
        // A start that cannot be reached sends nothing, never the file from
        // byte 0 again.
        {"text from an unreachable offset", 1, "msg.txt", -3, ""},
        {"binary from an unreachable offset", 2, "msg.txt", -3, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Pair pair;
        std::string path = dir / row.file;
        long n = row.kind == 0   ? pair.client.SendDotText(path.c_str())
                 : row.kind == 1 ? pair.client.SendText(path.c_str(), row.offset)
                                 : pair.client.SendBinary(path.c_str(), row.offset);
        // The result counts the bytes put on the wire, including added CRs and dots, not the bytes
        // of the file. A row that expects no text expects -1 rather than 0.
        EXPECT_EQ(row.expected.empty() ? -1L : static_cast<long>(row.expected.size()), n);
        // Closing the sender gives the server an end of stream, without which the receive loop
        // below would wait for more.
        pair.client.Close();
        std::string got;
        int r;
        while ((r = pair.server->Recv(4096)) > 0) got.append(pair.server->szOutBuf, r);
        EXPECT_EQ(row.expected, got);
    }
    Socket s;
    s.Create();
    // A missing file gives -1 even though this Socket was never connected.
    EXPECT_EQ(-1, s.SendDotText((dir / "missing").c_str()));
}

}  // namespace
}  // namespace qv
