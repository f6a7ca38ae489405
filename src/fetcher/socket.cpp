// socket.cpp - the fetcher's TCP connection over the POSIX socket interface.
// Connecting and accepting wait in poll; a connected socket blocks with the
// object's time limit set on it (SO_RCVTIMEO, SO_SNDTIMEO).  A lock-step protocol
// must never meet Nagle's algorithm and delayed acknowledgement: every
// connection runs with TCP_NODELAY, each command goes out in one send, file
// data is gathered into large sends, and quick acknowledgement is re-armed
// after every receive.
//
// RecvTeol prints "!!! Error %d on recv() nr %d" when the peer closed the
// connection or a receive failed.

#include "fetcher/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/unique_fd.h"
#include "fetcher/tls_channel.h"

namespace qv {
namespace {

// Error code kept when the peer closed the connection (no system error).
constexpr int kPeerClosed = -1;
// Error code kept when a host name could not be resolved.
constexpr int kNoSuchHost = -2;
// Error code kept when TLS failed (its reason is kept as text).
constexpr int kTlsFailure = -3;

int SetNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return -1;
    return fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

std::string AddressText(const sockaddr *sa, socklen_t len) {
    char host[NI_MAXHOST];
    if (getnameinfo(sa, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return "";
    return host;
}

// Opens a file to send from byte `offset` on.  None when it cannot be
// opened or the start cannot be reached: sending it from byte 0 instead
// would repeat what the peer already has.
UniqueFile OpenAt(const char *fileName, const char *mode, long offset) {
    UniqueFile f(std::fopen(fileName, mode));
    if (f && offset != 0 && std::fseek(f.get(), offset, SEEK_SET) != 0) {
        int err = errno;
        f.reset();
        errno = err;
    }
    return f;
}

}  // namespace

Socket::Socket()
    : outBuf(new char[kSocketBufferSize]),
      szBuf1(new char[kSocketBufferSize]),
      szBuf2(new char[kSocketBufferSize]) {
    szOutBuf = outBuf.get();
    szOutBuf[0] = 0;
}

Socket::~Socket() {
    tls_.reset();
    if (iSock >= 0) ::close(iSock);
}

void Socket::MakeBlocking() {
    int flags = fcntl(iSock, F_GETFL, 0);
    if (flags >= 0 && fcntl(iSock, F_SETFL, flags & ~O_NONBLOCK) == 0) blocking_ = true;
    appliedTimeout_ = 0;
}

void Socket::ApplyTimeout() {
    if (appliedTimeout_ == ulTimeout && ulTimeout != 0) return;
    // A time limit of 0 on the socket would mean none at all.
    timeval tv{};
    if (ulTimeout == 0)
        tv.tv_usec = 1;
    else
        tv.tv_sec = static_cast<time_t>(ulTimeout);
    setsockopt(iSock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(iSock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    appliedTimeout_ = ulTimeout;
}

int Socket::OpenFamily(int family) {
    tls_.reset();
    if (iSock >= 0) ::close(iSock);
    blocking_ = false;
    iSock = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (iSock < 0) {
        Fail(errno);
        iErr = -1;
        return -1;
    }
    SetNonBlocking(iSock);
    return iSock;
}

int Socket::Create() { return OpenFamily(AF_INET); }

int Socket::SetOob() {
    int on = 1;
    iErr = setsockopt(iSock, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
    if (iErr != 0) Fail(errno);
    return iErr;
}

int Socket::SetLinger() {
    linger l{};
    l.l_onoff = 1;
    l.l_linger = kSocketLingerSeconds;
    iErr = setsockopt(iSock, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    if (iErr != 0) Fail(errno);
    return iErr;
}

int Socket::SetKeepAlive() {
    int on = 1;
    iErr = setsockopt(iSock, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    if (iErr != 0) Fail(errno);
    return iErr;
}

int Socket::SetReusePort(int flag) {
    int on = flag == 1 ? 1 : 0;
    iErr = setsockopt(iSock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (iErr != 0) Fail(errno);
    return iErr;
}

int Socket::SetNoDelay() {
    int on = 1;
    iErr = setsockopt(iSock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (iErr != 0) Fail(errno);
    return iErr;
}

void Socket::RearmQuickAck() {
#ifdef TCP_QUICKACK
    // Linux falls back to delayed acknowledgement after a while; asking again
    // after a receive of streamed text (an article, a mail) acknowledges it
    // at once, so a server that holds back its last small piece until then
    // does not wait 40 ms.  A short answer line needs no such push: the next
    // command carries the acknowledgement.
    int on = 1;
    setsockopt(iSock, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
}

int Socket::WaitReady(short events) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(ulTimeout);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        int ms = left.count() < 0 ? 0 : static_cast<int>(left.count());
        pollfd pfd{iSock, events, 0};
        int r = ::poll(&pfd, 1, ms);
        if (r > 0) return iErr = 1;
        if (r == 0) {
            Fail(ETIMEDOUT);
            return iErr = 0;
        }
        if (errno != EINTR) {
            Fail(errno);
            return iErr = -1;
        }
    }
}

int Socket::Passive(uint16_t port, int reuse, uint32_t localAddr) {
    if (reuse > 0 && SetReusePort(1) != 0) return iErr;
    iAusPortUs = port;
    sockaddr_in us{};
    us.sin_family = AF_INET;
    us.sin_port = htons(port);
    us.sin_addr.s_addr = htonl(localAddr);
    std::memcpy(&siUs, &us, sizeof us);
    iLen = sizeof us;
    if ((iErr = ::bind(iSock, reinterpret_cast<sockaddr *>(&us), sizeof us)) != 0 ||
        (iErr = ::listen(iSock, kSocketListenBacklog)) != 0) {
        Fail(errno);
        return iErr;
    }
    if (port == 0) {
        socklen_t len = sizeof us;
        if ((iErr = getsockname(iSock, reinterpret_cast<sockaddr *>(&us), &len)) != 0) {
            Fail(errno);
            return iErr;
        }
        iAusPortUs = ntohs(us.sin_port);
    }
    return 0;
}

int Socket::Connect(const char *host, uint16_t port, uint16_t localPort, uint32_t localAddr) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    char portText[8];
    std::snprintf(portText, sizeof portText, "%u", static_cast<unsigned>(port));
    int gai = getaddrinfo(host, portText, &hints, &list);
    if (gai != 0 || list == nullptr) {
        Fail(kNoSuchHost);
        return iErr = -1;
    }
    iErr = -1;
    for (addrinfo *ai = list; ai != nullptr; ai = ai->ai_next) {
        // A socket whose connect failed cannot be used again: each attempt
        // gets a fresh one of the address's family.
        if (OpenFamily(ai->ai_family) < 0) continue;
        if (ai->ai_family == AF_INET && (localPort != 0 || localAddr != 0)) {
            sockaddr_in us{};
            us.sin_family = AF_INET;
            us.sin_port = htons(localPort);
            us.sin_addr.s_addr = htonl(localAddr);
            std::memcpy(&siUs, &us, sizeof us);
            if (::bind(iSock, reinterpret_cast<sockaddr *>(&us), sizeof us) != 0) {
                Fail(errno);
                continue;
            }
        }
        int r = ::connect(iSock, ai->ai_addr, ai->ai_addrlen);
        if (r != 0 && errno == EINPROGRESS) {
            if (WaitReady(POLLOUT) <= 0) continue;
            int soErr = 0;
            socklen_t len = sizeof soErr;
            getsockopt(iSock, SOL_SOCKET, SO_ERROR, &soErr, &len);
            if (soErr != 0) {
                Fail(soErr);
                continue;
            }
            r = 0;
        }
        if (r != 0) {
            Fail(errno);
            continue;
        }
        std::memcpy(&siThem, ai->ai_addr, ai->ai_addrlen);
        iLen = static_cast<socklen_t>(ai->ai_addrlen);
        SetNoDelay();
        MakeBlocking();
        socklen_t len = sizeof siUs;
        if (getsockname(iSock, reinterpret_cast<sockaddr *>(&siUs), &len) != 0) {
            Fail(errno);
            iErr = -1;
            break;
        }
        iAusPortUs =
            ntohs(siUs.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&siUs)->sin6_port
                                             : reinterpret_cast<sockaddr_in *>(&siUs)->sin_port);
        host_ = host;
        iErr = 0;
        break;
    }
    freeaddrinfo(list);
    if (iErr != 0 && iSock >= 0) {
        // Leave an unconnected socket of the original kind, as after Create.
        ::close(iSock);
        iSock = -1;
        int keep = iSysErr;
        OpenFamily(AF_INET);
        iSysErr = keep;
        iErr = -1;
    }
    return iErr;
}

std::unique_ptr<Socket> Socket::Accept() {
    auto peer = std::make_unique<Socket>();
    for (;;) {
        socklen_t len = sizeof peer->siThem;
        int fd = ::accept4(iSock, reinterpret_cast<sockaddr *>(&peer->siThem), &len, SOCK_CLOEXEC);
        if (fd >= 0) {
            peer->iSock = fd;
            peer->iLen = len;
            peer->SetNoDelay();
            peer->MakeBlocking();
            peer->szPeerIp = AddressText(reinterpret_cast<sockaddr *>(&peer->siThem), len);
            return peer;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) break;
        if (WaitReady(POLLIN) <= 0) return nullptr;
    }
    Fail(errno);
    iErr = -1;
    return nullptr;
}

int Socket::SendAll(const char *data, size_t len) {
    size_t done = 0;
    if (blocking_) ApplyTimeout();
    if (tls_) {
        if (tls_->Write(data, len) >= 0) return static_cast<int>(len);
        tlsError_ = tls_->Error();
        Fail(tls_->TimedOut() ? ETIMEDOUT : kTlsFailure);
        return -1;
    }
    while (done < len) {
        ssize_t n = ::send(iSock, data + done, len - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A blocking socket ran out of time; a non-blocking one waits.
            int w = blocking_ ? (Fail(ETIMEDOUT), 0) : WaitReady(POLLOUT);
            if (w > 0) continue;
            // Nothing sent within the time limit is reported as 0; a message
            // cut off half-way cannot be resumed and is a failure.
            if (w == 0 && done == 0) return 0;
            return -1;
        }
        Fail(n == 0 ? EPIPE : errno);
        return -1;
    }
    return static_cast<int>(done);
}

int Socket::Send(const char *text, size_t len) { return iErr = SendAll(text, len); }

int Socket::Send(const char *text) { return Send(text, std::strlen(text)); }

bool Socket::SendCollected(std::string &out, long &count) {
    if (out.empty()) return true;
    int n = SendAll(out.data(), out.size());
    count += n > 0 ? n : 0;
    out.clear();
    return n >= 0;
}

long Socket::SendText(const char *fileName, long offset) {
    UniqueFile file = OpenAt(fileName, "r", offset);
    if (!file) {
        Fail(errno);
        return iErr = -1;
    }
    FILE *f = file.get();
    std::unique_ptr<char[]> line(new char[kSocketFileLine]);
    std::string out;
    out.reserve(kSocketSendBuffer);
    long count = 0;
    bool failed = false;
    auto flush = [&]() { failed = !SendCollected(out, count) || failed; };
    while (!failed && std::fgets(line.get(), static_cast<int>(kSocketFileLine), f) != nullptr) {
        size_t len = std::strlen(line.get());
        if (len > 0 && line[len - 1] == '\n') --len;
        if (out.size() + len + 2 >= kSocketSendBuffer) flush();
        out.append(line.get(), len);
        if (std::feof(f)) break;
        out.append("\r\n");
    }
    flush();
    iErr = failed ? -1 : static_cast<int>(count);
    return failed ? -1 : count;
}

long Socket::SendDotText(const char *fileName) {
    UniqueFile file(std::fopen(fileName, "r"));
    if (!file) {
        Fail(errno);
        return iErr = -1;
    }
    FILE *f = file.get();
    std::unique_ptr<char[]> line(new char[kSocketFileLine]);
    std::string out;
    out.reserve(kSocketSendBuffer);
    long count = 0;
    bool failed = false;
    auto flush = [&]() { failed = !SendCollected(out, count) || failed; };
    while (!failed) {
        bool atEnd = std::fgets(line.get(), static_cast<int>(kSocketFileLine), f) == nullptr;
        if (atEnd) line[0] = 0;
        size_t len = std::strlen(line.get());
        bool hadEol = len > 0 && line[len - 1] == '\n';
        if (hadEol) --len;
        if (!hadEol && std::feof(f)) atEnd = true;
        if (out.size() + len + 32 >= kSocketSendBuffer) flush();
        if (line[0] == '.') out.push_back('.');
        out.append(line.get(), len);
        out.append("\r\n");
        if (atEnd) {
            // The end mark goes out with the last piece of text.
            out.append(".\r\n");
            flush();
            break;
        }
    }
    iErr = failed ? -1 : static_cast<int>(count);
    return failed ? -1 : count;
}

long Socket::SendBinary(const char *fileName, long offset) {
    UniqueFile file = OpenAt(fileName, "rb", offset);
    if (!file) {
        Fail(errno);
        return iErr = -1;
    }
    std::unique_ptr<char[]> block(new char[kSocketSendBuffer]);
    long last = 0;
    size_t n;
    while ((n = std::fread(block.get(), 1, kSocketSendBuffer, file.get())) > 0) {
        last = SendAll(block.get(), n);
        if (last < 0) break;
    }
    iErr = static_cast<int>(last);
    return last;
}

// One receive into `buf`; `wait` first waits for readability.  Count, 0 when
// nothing came in time (or, without waiting, nothing was there), -1 when the
// receive failed or the peer closed the connection.
int Socket::ReceiveInto(char *buf, int &end, int number, bool wait) {
    if (wait && blocking_) ApplyTimeout();
    for (;;) {
        if (wait && !blocking_) {
            int w = WaitReady(POLLIN);
            if (w <= 0) return w;
        }
        ssize_t n = RawReceive(buf, kSocketLineMax, wait);
        if (n > 0) {
            if (n >= kQuickAckBytes) RearmQuickAck();
            end = static_cast<int>(n);
            iErr = static_cast<int>(n);
            return iErr;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait) return 0;
            if (blocking_ || tls_) {
                // The time limit on the socket ran out.
                Fail(ETIMEDOUT);
                return iErr = 0;
            }
            continue;
        }
        Fail(n == 0 ? kPeerClosed : n == -2 ? kTlsFailure : errno);
        if (n < -1) n = -1;
        std::printf("!!! Error %d on recv() nr %d\n", static_cast<int>(n), number);
        std::fflush(stdout);
        iErr = static_cast<int>(n);
        return -1;
    }
}

int Socket::RecvTeol(int strip) {
    char *line = szOutBuf;
    line[0] = 0;
    iEol = 0;
    iErr = 0;
    int p = 0;
    int result = 0;
    bool done = false;
    while (!done) {
        int &beg = iBuf == 1 ? iBeg1 : iBeg2;
        int &end = iBuf == 1 ? iEnd1 : iEnd2;
        if (beg >= end) {
            int &otherBeg = iBuf == 1 ? iBeg2 : iBeg1;
            int &otherEnd = iBuf == 1 ? iEnd2 : iEnd1;
            if (otherBeg < otherEnd) {
                iBuf = 3 - iBuf;
                continue;
            }
            // Both buffers are empty: receive.  A full first buffer is followed
            // at once by whatever else has already arrived (no second wait,
            // so an answer of exactly 16383 bytes does not stall).
            iBeg1 = iEnd1 = iBeg2 = iEnd2 = 0;
            int n = ReceiveInto(szBuf1.get(), iEnd1, 1, true);
            if (n <= 0) {
                result = n;
                break;
            }
            if (n == kSocketLineMax && ReceiveInto(szBuf2.get(), iEnd2, 2, false) < 0) iEnd2 = 0;
            iBuf = 1;
            continue;
        }
        const char *src = (iBuf == 1 ? szBuf1.get() : szBuf2.get()) + beg;
        int avail = end - beg;
        int room = kSocketLineMax - p;
        int take = avail < room ? avail : room;
        const char *lf = static_cast<const char *>(std::memchr(src, '\n', take));
        int n = lf != nullptr ? static_cast<int>(lf - src) + 1 : take;
        bool full = false;
        if (lf == nullptr && p + n == kSocketLineMax) {
            full = true;
            // A CR at the limit stays unread, so a CR LF pair is not split.
            if (src[n - 1] == '\r') --n;
        }
        std::memcpy(line + p, src, n);
        if (full && n < take && p + n > 0 && line[p + n - 1] == '\r') {
            // The CR left unread is no LF: a CR before it becomes a blank.
            line[p + n - 1] = ' ';
        }
        // A CR that is not followed by LF never ends a line: it becomes a
        // blank.  The CR before this piece (left from the previous one) is
        // decided by this piece's first byte.
        int from = p > 0 ? p - 1 : p;
        int last = p + n - 1;  // a CR here waits for the next byte
        for (int q = from; q < last; ++q) {
            const void *cr = std::memchr(line + q, '\r', static_cast<size_t>(last - q));
            if (cr == nullptr) break;
            q = static_cast<int>(static_cast<const char *>(cr) - line);
            if (line[q + 1] != '\n') line[q] = ' ';
        }
        p += n;
        beg += n;
        if (beg >= end) {
            beg = end = 0;
            iBuf = 3 - iBuf;
        }
        if (lf != nullptr) {
            iEol = 1;
            done = true;
        } else if (full) {
            done = true;
        }
        result = p;
    }
    line[p] = 0;
    if (result <= 0) return result;
    if (strip > 0) {
        while (p > 0 && (line[p - 1] == '\r' || line[p - 1] == '\n')) line[--p] = 0;
    }
    return p;
}

int Socket::Recv(int max) {
    szOutBuf[0] = 0;
    if (max > static_cast<int>(kSocketBufferSize)) max = static_cast<int>(kSocketBufferSize);
    int &beg = iBuf == 1 ? iBeg1 : iBeg2;
    int &end = iBuf == 1 ? iEnd1 : iEnd2;
    if (beg < end) {
        int n = end - beg < max ? end - beg : max;
        std::memcpy(szOutBuf, (iBuf == 1 ? szBuf1.get() : szBuf2.get()) + beg, n);
        beg += n;
        if (beg >= end) {
            beg = end = 0;
            iBuf = 3 - iBuf;
        }
        return n;
    }
    if (blocking_) ApplyTimeout();
    for (;;) {
        if (!blocking_ && !tls_ && WaitReady(POLLIN) <= 0) return -1;
        ssize_t n = RawReceive(szOutBuf, static_cast<size_t>(max), true);
        if (n > 0) {
            if (n >= kQuickAckBytes) RearmQuickAck();
            return iErr = static_cast<int>(n);
        }
        if (n < 0 && (blocking_ || tls_) && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            Fail(ETIMEDOUT);
            return iErr = -1;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        Fail(n == 0 ? kPeerClosed : n == -2 ? kTlsFailure : errno);
        return iErr = -1;
    }
}

// One receive: -1 with errno EAGAIN when the time ran out (or, without
// `wait`, nothing was there), 0 when the peer closed the connection, -2
// when TLS failed (reason in tlsError_).
ssize_t Socket::RawReceive(char *buf, size_t max, bool wait) {
    if (!tls_) return ::recv(iSock, buf, max, wait ? 0 : MSG_DONTWAIT);
    int n = tls_->Read(buf, static_cast<int>(max), wait);
    if (n > 0) return n;
    if (n == 0) {
        errno = EAGAIN;
        return -1;
    }
    tlsError_ = tls_->Error();
    return tls_->Closed() ? 0 : -2;
}

int Socket::StartTls(const TlsSettings &settings) {
    // OpenSSL writes to the socket without MSG_NOSIGNAL: a server that
    // hangs up must not end the program.
    static const bool ignored = [] {
        ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)ignored;
    if (iSock < 0 || tls_) {
        tlsError_ = "no plain connection to secure";
        Fail(kTlsFailure);
        return iErr = -1;
    }
    if (iBeg1 < iEnd1 || iBeg2 < iEnd2) {
        // Text the server sent after its answer and before the handshake
        // could be an attacker's, injected into the plain stream.
        iBeg1 = iEnd1 = iBeg2 = iEnd2 = 0;
        iBuf = 1;
        tlsError_ = "the server sent text before the TLS handshake";
        Fail(kTlsFailure);
        return iErr = -1;
    }
    if (blocking_) ApplyTimeout();
    auto tls = std::make_unique<TlsChannel>();
    if (!tls->Start(iSock, host_, settings)) {
        tlsError_ = tls->Error();
        Fail(kTlsFailure);
        return iErr = -1;
    }
    tls_ = std::move(tls);
    return iErr = 0;
}

std::string Socket::TlsDescription() const { return tls_ ? tls_->Description() : std::string(); }

int Socket::ResolveName() {
    const auto *sa = reinterpret_cast<const sockaddr *>(&siThem);
    if (szPeerIp.empty()) szPeerIp = AddressText(sa, iLen);
    char host[NI_MAXHOST];
    if (getnameinfo(sa, iLen, host, sizeof host, nullptr, 0, NI_NAMEREQD) == 0) {
        szPeerName.assign(host, strnlen(host, kSocketPeerText - 1));
        return 0;
    }
    szPeerName = szPeerIp;
    return iErr = -1;
}

int Socket::SetPeerName() {
    if (szPeerIp.empty()) szPeerIp = AddressText(reinterpret_cast<const sockaddr *>(&siThem), iLen);
    szPeerName = "[" + szPeerIp + "]";
    return 0;
}

int Socket::Close() {
    iBeg1 = iEnd1 = iBeg2 = iEnd2 = 0;
    iBuf = 1;
    szOutBuf[0] = 0;
    szPeerName.clear();
    szPeerIp.clear();
    ulTimeout = kSocketDefaultTimeout;
    iAusPortUs = 0;
    if (tls_) {
        tls_->Shutdown();
        tls_.reset();
    }
    host_.clear();
    iErr = iSock >= 0 ? ::close(iSock) : 0;
    iSock = -1;
    blocking_ = false;
    appliedTimeout_ = 0;
    return iErr;
}

std::string Socket::ErrorText(const char *operation) const {
    std::string text = operation;
    text += ": ";
    if (iSysErr == kPeerClosed)
        text += "connection closed by peer";
    else if (iSysErr == kNoSuchHost)
        text += "host not found";
    else if (iSysErr == kTlsFailure)
        text += "TLS: " + tlsError_;
    else
        text += std::strerror(iSysErr);
    return text;
}

}  // namespace qv
