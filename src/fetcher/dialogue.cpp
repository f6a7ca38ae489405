// dialogue.cpp - session opening, commands and QUIT for every transfer.

#include "fetcher/dialogue.h"

#include <cstdarg>
#include <cstdio>

#include "fetcher/fetcher_limits.h"
#include "fetcher/host_port.h"

namespace qv {

void socketerror(KerloLog &log, const Socket &sock, const char *operation) {
    logprintf(log, "%s\n", sock.ErrorText(operation).c_str());
}

bool opensession(Socket &sock, KerloLog &log, const std::string &setting, uint16_t defaultPort,
                 const char *announce, const char *protocol, bool verbose) {
    if (sock.Create() < 0) {
        socketerror(log, sock, "Open socket");
        return false;
    }
    sock.ulTimeout = kConnectTimeout;
    logprintf(log, "%s %s...\n", announce, setting.c_str());
    if (verbose) logprintf(log, "+ Connecting to %s host %s...\n", protocol, setting.c_str());
    std::string host;
    uint16_t port = defaultPort;
    if (!splithostport(setting, defaultPort, host, port) || sock.Connect(host.c_str(), port) != 0) {
        logprintf(log, "Cannot connect to host %s at port %d\n",
                  host.empty() ? setting.c_str() : host.c_str(), port);
        return false;
    }
    return true;
}

bool sendcommand(Socket &sock, KerloLog &log, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(sock.szOutBuf, kSocketBufferSize, format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= kSocketBufferSize ||
        sock.Send(sock.szOutBuf, static_cast<size_t>(n)) == -1) {
        socketerror(log, sock, "Send");
        return false;
    }
    return true;
}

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
        if (first) line.assign(sock.szOutBuf, static_cast<size_t>(n));
        first = false;
    } while (sock.iEol == 0);
    return true;
}

int replycode(std::string_view line) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (line.size() < 3 || !digit(line[0]) || !digit(line[1]) || !digit(line[2])) return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

void sendquit(Socket &sock, KerloLog &log, const std::function<void()> &readAnswer) {
    for (int attempt = 0; attempt < kMaxQuitAttempts; ++attempt) {
        if (sendcommand(sock, log, "QUIT\r\n")) {
            readAnswer();
            return;
        }
    }
}

}  // namespace qv
