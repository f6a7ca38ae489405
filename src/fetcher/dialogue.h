// dialogue.h - what the four transfers share in speaking to a server:
// opening the session, sending a command with the failure reported, the
// bounded QUIT of the closing path, and the socket error report.

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "fetcher/kerlo_log.h"
#include "fetcher/socket.h"

namespace qv {

// Logs "<operation>: <system error text>" for the socket's last failure.
void socketerror(KerloLog &log, const Socket &sock, const char *operation);

// Creates the socket and connects it to `setting` ("host", "host:port",
// "[IPv6]:port"; `defaultPort` when none), with the connection time limit.
// Logs "<announce> <setting>..." (announce such as "Posting mail to"), in
// verbose mode "+ Connecting to <protocol> host %s...\n", and
// on failure "Open socket: ..." or "Cannot connect to host %s at port %d".
bool opensession(Socket &sock, KerloLog &log, const std::string &setting, uint16_t defaultPort,
                 const char *announce, const char *protocol, bool verbose);

// Formats a command into szOutBuf and sends it; a failed send is reported
// as "Send: ..." and gives false.
[[gnu::format(printf, 3, 4)]] bool sendcommand(Socket &sock, KerloLog &log, const char *format,
                                               ...);

// Reads one answer line into `line` (its first kSocketLineMax bytes; the
// rest of a longer line is read and dropped).  False after logging
// "Timeout - <protocol> host did not answer" or "Receive: ...".
bool readanswerline(Socket &sock, KerloLog &log, const char *protocol, std::string &line);

// The three-digit code at the start of an SMTP or NNTP answer, or 0.
int replycode(std::string_view line);

// The closing path's QUIT: sent again while sending fails, at most
// kMaxQuitAttempts times; after a send that went out, `readAnswer` reads
// the one answer.
void sendquit(Socket &sock, KerloLog &log, const std::function<void()> &readAnswer);

}  // namespace qv
