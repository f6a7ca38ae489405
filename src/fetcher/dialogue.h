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
#include "fetcher/tls_settings.h"

namespace qv {

// Logs "<operation>: <system error text>" for the socket's last failure.
void socketerror(KerloLog &log, const Socket &sock, const char *operation);

// How the start of a session (STARTTLS, login) ended.
enum class LoginResult {
    Done,     // secured as configured and logged in
    Refused,  // the server refused (reported): the closing path (QUIT) follows
    Broken,   // TLS failed or the connection broke: the failure path follows
};

// A server as a transfer reaches it.
struct ServerSpec {
    const std::string &setting;  // "host", "host:port", "[IPv6]:port"
    TlsMode mode;
    unsigned plainPort;  // the default port without implicit TLS
    unsigned tlsPort;    // the default port with implicit TLS
    const char *protocol;  // "POP3", "SMTP", "NNTP"
};

// Creates the socket and connects it to the server (the setting's port, or
// the default port of its TLS mode), with the connection time limit; with
// implicit TLS the handshake follows at once.  Logs "<announce>
// <setting>..." (announce such as "Posting mail to"), in verbose mode "+
// Connecting to <protocol> host %s...\n", and on failure "Open socket:
// ...", "Cannot connect to host %s at port %d" or the TLS failure.
bool opensession(Socket &sock, KerloLog &log, const ServerSpec &server, const TlsSettings &tls,
                 const char *announce, bool verbose);

// Switches the connection to TLS (implicit TLS, or after the protocol's
// STARTTLS command was accepted).  On failure logs "! TLS with <host>
// failed: <reason>" and returns false: the transfer ends, it never goes
// on in plain text.  Verbose: "+ Starting TLS..." and "+ TLS established
// (<version>, <cipher>)".
bool securesession(Socket &sock, KerloLog &log, const TlsSettings &tls, bool verbose);

// As sendcommand, for a command that carries a password or token: the
// command buffer is wiped once it was sent.
[[gnu::format(printf, 3, 4)]] bool sendsecret(Socket &sock, KerloLog &log, const char *format,
                                              ...);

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
