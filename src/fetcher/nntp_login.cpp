// nntp_login.cpp - STARTTLS (RFC 4642) and AUTHINFO USER/PASS (RFC 4643)
// for both news transfers, up front when configured and again when the
// server answers a command with 480.
//
// Prints "! NNTP server refused STARTTLS - no news without TLS", the
// server's refusal ("NNTP host returned error: 481 ..."), "! NNTP login
// failed", verbose "+ Sending STARTTLS...", "+ Sending AUTHINFO...".  The
// password is never shown or logged.

#include "common/printable_text.h"
#include "fetcher/dialogue.h"
#include "fetcher/nntp.h"

namespace qv {
namespace {

// AUTHINFO USER, and PASS when the server asks for it (381).
LoginResult AuthInfo(Socket &sock, KerloLog &log, const NntpLogin &login) {
    const KerloConfig &cfg = login.cfg;
    if (cfg.verbose) logprintf(log, "+ Sending AUTHINFO...\n");
    int code = 0;
    if (!sendcommand(sock, log, "AUTHINFO USER %s\r\n", cfg.nntpuser.c_str()) ||
        getnntpanswer(sock, log, 0, &code) < 0)
        return LoginResult::Broken;
    if (code == 381) {
        if (!sendsecret(sock, log, "AUTHINFO PASS %s\r\n", login.password.c_str()) ||
            getnntpanswer(sock, log, 0, &code) < 0)
            return LoginResult::Broken;
    }
    if (code == 281) return LoginResult::Done;
    logprintf(log, "! NNTP login failed\n");
    return LoginResult::Refused;
}

}  // namespace

LoginResult nntplogin(Socket &sock, KerloLog &log, const NntpLogin &login) {
    const KerloConfig &cfg = login.cfg;
    if (cfg.nntptls == TlsMode::StartTls) {
        if (cfg.verbose) logprintf(log, "+ Sending STARTTLS...\n");
        int code = 0;
        if (!sendcommand(sock, log, "STARTTLS\r\n")) return LoginResult::Broken;
        int answer = getnntpanswer(sock, log, 0, &code);
        if (answer < 0) return LoginResult::Broken;
        if (code != 382) {
            logprintf(log, "! NNTP server refused STARTTLS - no news without TLS\n");
            return LoginResult::Refused;
        }
        if (!securesession(sock, log, cfg.tls, cfg.verbose != 0)) return LoginResult::Broken;
    }
    if (cfg.nntpuser.empty()) return LoginResult::Done;
    return AuthInfo(sock, log, login);
}

int nntpcommand(Socket &sock, KerloLog &log, const NntpLogin &login, const std::string &command,
                int quiet, int *code) {
    int replyCode = 0;
    for (int attempt = 0;; ++attempt) {
        if (sock.Send(command.data(), command.size()) == -1) {
            socketerror(log, sock, "Send");
            return -1;
        }
        bool mayLogin = attempt == 0 && !login.cfg.nntpuser.empty();
        int answer = getnntpanswer(sock, log, mayLogin ? 1 : quiet, &replyCode);
        if (answer == 1 && mayLogin && replyCode == kNntpAuthRequired) {
            LoginResult again = AuthInfo(sock, log, login);
            if (again == LoginResult::Done) continue;
            if (code != nullptr) *code = replyCode;
            return again == LoginResult::Broken ? -1 : 1;
        }
        if (answer == 1 && mayLogin && !quiet)
            logprintf(log, "NNTP host returned error: %s", PrintableLine(sock.szOutBuf).c_str());
        if (code != nullptr) *code = replyCode;
        return answer;
    }
}

}  // namespace qv
