// dialogue.cpp - session opening, commands and QUIT for every transfer.

#include "fetcher/dialogue.h"

#include <openssl/crypto.h>

#include <cstdarg>
#include <cstdio>

#include "fetcher/fetcher_limits.h"
#include "fetcher/host_port.h"

namespace qv {

// Carries the talk with a server from connecting to QUIT, reporting failures to the log as they
// occur. A transfer calls opensession first, which for implicit TLS goes straight on to
// securesession; in other modes securesession is left to the caller. Commands then go out through
// one shared formatter and answers come back through readanswerline. Both directions use the
// socket's szOutBuf, so an answer overwrites the command before it.
void socketerror(KerloLog &log, const Socket &sock, const char *operation) {
    logprintf(log, "%s\n", sock.ErrorText(operation).c_str());
}

bool opensession(Socket &sock, KerloLog &log, const ServerSpec &server, const TlsSettings &tls,
                 const char *announce, bool verbose) {
    if (sock.Create() < 0) {
        socketerror(log, sock, "Open socket");
        return false;
    }
    // Set before Connect so that the connection attempt runs under this limit.
    sock.ulTimeout = kConnectTimeout;
    const char *setting = server.setting.c_str();
    logprintf(log, "%s %s...\n", announce, setting);
    if (verbose) logprintf(log, "+ Connecting to %s host %s...\n", server.protocol, setting);
    std::string host;
    auto defaultPort =
        static_cast<uint16_t>(serverport(server.mode, server.plainPort, server.tlsPort));
    // Starts as the default so that the failure line has a port to print even when the setting
    // cannot be split.
    uint16_t port = defaultPort;
    // A setting that cannot be split skips the connect. The host may then still be empty, in which
    // case the message shows the setting instead.
    if (!splithostport(server.setting, defaultPort, host, port) ||
        sock.Connect(host.c_str(), port) != 0) {
        logprintf(log, "Cannot connect to host %s at port %d\n",
                  host.empty() ? setting : host.c_str(), port);
        return false;
    }
    return server.mode != TlsMode::Implicit || securesession(sock, log, tls, verbose);
}

bool securesession(Socket &sock, KerloLog &log, const TlsSettings &tls, bool verbose) {
    if (verbose) logprintf(log, "+ Starting TLS...\n");
    std::string host = sock.Host();
    if (sock.StartTls(tls) != 0) {
        logprintf(log, "! TLS with %s failed: %s\n", host.c_str(), sock.TlsError().c_str());
        return false;
    }
    if (verbose) logprintf(log, "+ TLS established (%s)\n", sock.TlsDescription().c_str());
    return true;
}

namespace {

bool SendFormatted(Socket &sock, KerloLog &log, bool secret, const char *format, va_list args) {
    int n = std::vsnprintf(sock.szOutBuf, kSocketBufferSize, format, args);
    // vsnprintf returns the length without the closing zero, so a result equal to the buffer size
    // was already cut. Such a command is not sent at all, rather than in part.
    bool fits = n >= 0 && static_cast<size_t>(n) < kSocketBufferSize;
    bool sent = fits && sock.Send(sock.szOutBuf, static_cast<size_t>(n)) != -1;
    // Wipes the whole buffer, also when the send failed or the text did not fit. OPENSSL_cleanse
    // is used because a compiler may drop a plain memset.
    if (secret) OPENSSL_cleanse(sock.szOutBuf, kSocketBufferSize);
    if (!sent) socketerror(log, sock, "Send");
    return sent;
}

}  // namespace

bool sendcommand(Socket &sock, KerloLog &log, const char *format, ...) {
    va_list args;
    va_start(args, format);
    bool sent = SendFormatted(sock, log, false, format, args);
    va_end(args);
    return sent;
}

bool sendsecret(Socket &sock, KerloLog &log, const char *format, ...) {
    va_list args;
    va_start(args, format);
    bool sent = SendFormatted(sock, log, true, format, args);
    va_end(args);
    return sent;
}

// Calls RecvTeol until it reports a line end, so the next call starts on a fresh line. A result of
// 0 is a timeout, a negative one a socket error.
bool readanswerline(Socket &sock, KerloLog &log, const char *protocol, std::string &line) {
    bool first = true;
    do {
        int n = sock.RecvTeol();
        if (n == 0) {
            logprintf(log, "Timeout - %s host did not answer\n", protocol);
            return false;
        }
        if (n < 0) {
            socketerror(log, sock, "Receive");
            return false;
        }
        // Later pieces of a long line overwrite szOutBuf, so the first is copied out at once.
        if (first) line.assign(sock.szOutBuf, static_cast<size_t>(n));
        first = false;
    } while (sock.iEol == 0);
    return true;
}

int replycode(std::string_view line) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Tests the length first, so a short line is not read past its end: "250 OK" gives 250, "25"
    // gives 0.
    if (line.size() < 3 || !digit(line[0]) || !digit(line[1]) || !digit(line[2])) return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// Returns after the first QUIT that went out, so readAnswer runs at most once, and not at all when
// every attempt fails.
void sendquit(Socket &sock, KerloLog &log, const std::function<void()> &readAnswer) {
    for (int attempt = 0; attempt < kMaxQuitAttempts; ++attempt) {
        if (sendcommand(sock, log, "QUIT\r\n")) {
            readAnswer();
            return;
        }
    }
}

}  // namespace qv
