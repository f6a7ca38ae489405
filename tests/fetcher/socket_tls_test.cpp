// socket_tls_test.cpp - the Socket over TLS keeps its line rules and its
// time limit: a peer (openssl s_server with the test certificate) sends
// lines through TLS that RecvTeol carves exactly as it does plain text (a
// lone CR as a blank, a long line in pieces of 16383), and silence ends a
// receive after ulTimeout.  Text left unread before the handshake makes
// the switch fail.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "fetcher/socket.h"
#include "support/dovecot_server.h"
#include "support/test_certificates.h"
#include "support/test_support.h"

namespace qv {
namespace {

// openssl s_server on a loopback port, sending what is written to it.
class TlsPeer {
  public:
    explicit TlsPeer(const qvtest::TestCertificates &certs) {
        port_ = qvtest::FreeLoopbackPort();
        int in[2];
        if (pipe(in) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            close(in[0]);
            close(in[1]);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            std::string accept = "127.0.0.1:" + std::to_string(port_);
            execl("/usr/bin/openssl", "openssl", "s_server", "-accept", accept.c_str(), "-cert",
                  certs.certFile().c_str(), "-key", certs.keyFile().c_str(), "-quiet",
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        close(in[0]);
        input_ = in[1];
        ready_ = qvtest::WaitForPort(port_, 10000);
    }
    ~TlsPeer() {
        if (input_ >= 0) close(input_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Ready() const { return ready_; }
    int Port() const { return port_; }
    void Write(const std::string &text) {
        ASSERT_EQ(static_cast<ssize_t>(text.size()), ::write(input_, text.data(), text.size()));
    }

  private:
    int port_ = 0;
    pid_t pid_ = -1;
    int input_ = -1;
    bool ready_ = false;
};

std::string Line(Socket &s) {
    int n = s.RecvTeol();
    return n > 0 ? std::string(s.szOutBuf, static_cast<size_t>(n)) : "<" + std::to_string(n) + ">";
}

TEST(SocketTlsTest, LinesAndTimeLimitOverTls) {
    qvtest::TestCertificates certs;
    ASSERT_EQ("", certs.Error());
    TlsPeer peer(certs);
    ASSERT_TRUE(peer.Ready());
    Socket s;
    s.ulTimeout = 10;
    ASSERT_EQ(0, s.Connect("localhost", static_cast<uint16_t>(peer.Port())));
    TlsSettings settings;
    settings.cafile = certs.caFile();
    ASSERT_EQ(0, s.StartTls(settings)) << s.TlsError();
    EXPECT_TRUE(s.IsTls());
    EXPECT_EQ(0u, s.TlsDescription().rfind("TLSv1.", 0)) << s.TlsDescription();

    peer.Write("first\r\nmid\rdle\r\n" + std::string(20000, 'x') + "\r\n");
    EXPECT_EQ("first\r\n", Line(s));
    EXPECT_EQ("mid dle\r\n", Line(s));
    EXPECT_EQ(std::string(16383, 'x'), Line(s));
    EXPECT_EQ(0, s.iEol);
    EXPECT_EQ(std::string(20000 - 16383, 'x') + "\r\n", Line(s));
    EXPECT_EQ(1, s.iEol);
    EXPECT_EQ(9, s.Send("to peer\r\n"));

    s.ulTimeout = 1;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, s.RecvTeol());
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST(SocketTlsTest, PlainTextLeftBeforeTheHandshakeIsRefused) {
    // A server that sends more than its answer before the handshake: what
    // follows the answer must not pass for protected text.
    qvtest::TestCertificates certs;
    Socket listener;
    ASSERT_GE(listener.Create(), 0);
    ASSERT_EQ(0, listener.Passive(0, 1, 0x7f000001));
    Socket client;
    client.ulTimeout = 5;
    ASSERT_EQ(0, client.Connect("127.0.0.1", listener.LocalPort()));
    std::unique_ptr<Socket> server = listener.Accept();
    ASSERT_TRUE(server);
    server->Send("+OK Begin TLS\r\n+OK injected\r\n");
    EXPECT_EQ("+OK Begin TLS\r\n", Line(client));
    TlsSettings settings;
    settings.cafile = certs.caFile();
    EXPECT_EQ(-1, client.StartTls(settings));
    EXPECT_EQ("the server sent text before the TLS handshake", client.TlsError());
    EXPECT_FALSE(client.IsTls());
}

}  // namespace
}  // namespace qv
