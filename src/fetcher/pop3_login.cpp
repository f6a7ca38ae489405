// pop3_login.cpp - STLS and the POP3 login: USER/PASS (RFC 1939), APOP
// with the greeting's time stamp, or AUTH XOAUTH2 with an OAuth2 token.
//
// Prints "! POP3 server refused STLS - no login without TLS", "! POP3
// server offers no APOP time stamp", the server's refusal ("POP3 host
// returned error: -ERR ..."), verbose "+ Sending ... command...".

#include <string_view>

#include "common/printable_text.h"
#include "common/text.h"
#include "fetcher/dialogue.h"
#include "fetcher/password_command.h"
#include "fetcher/pop3.h"
#include "fetcher/sasl.h"

namespace qv {
namespace {

bool Positive(Socket &sock, KerloLog &log) { return getpopanswer(sock, log) == POP_OK; }

// AUTH XOAUTH2 with the token as initial response.  A server that refuses
// the token answers with a continuation holding the reason; the empty
// response that ends the exchange draws its final -ERR.
bool XOAuth2(Socket &sock, KerloLog &log, const std::string &user, const std::string &token) {
    std::string response = saslxoauth2(user, token);
    bool sent = sendsecret(sock, log, "AUTH XOAUTH2 %s\r\n", response.c_str());
    wipesecret(response);
    if (!sent) return false;
    int n = sock.RecvTeol();
    if (n > 0 && sock.szOutBuf[0] == '+' && !StartsWithNoCase(sock.szOutBuf, "+OK")) {
        if (!sendcommand(sock, log, "\r\n")) return false;
        return Positive(sock, log);
    }
    if (n <= 0) {
        if (n == 0)
            logprintf(log, "Timeout - POP3 host did not answer\n");
        else
            socketerror(log, sock, "Receive");
        return false;
    }
    // The line already read is the answer: classify it as getpopanswer does.
    std::string_view line(sock.szOutBuf, static_cast<size_t>(n));
    if (StartsWithNoCase(line, "+OK")) return true;
    if (StartsWithNoCase(line, "-ERR"))
        logprintf(log, "POP3 host returned error: %s", PrintableLine(line).c_str());
    else
        logprintf(log, "POP3 host did not send valid answer\n");
    return false;
}

}  // namespace

LoginResult pop3login(Socket &sock, KerloLog &log, const KerloConfig &cfg,
                      const std::string &greeting, const std::string &password) {
    if (cfg.poptls == TlsMode::StartTls) {
        if (cfg.verbose) logprintf(log, "+ Sending STLS command...\n");
        if (!sendcommand(sock, log, "STLS\r\n")) return LoginResult::Refused;
        if (!Positive(sock, log)) {
            logprintf(log, "! POP3 server refused STLS - no login without TLS\n");
            return LoginResult::Refused;
        }
        if (!securesession(sock, log, cfg.tls, cfg.verbose != 0)) return LoginResult::Broken;
    }
    if (cfg.popapop) {
        std::string stamp = apoptimestamp(greeting);
        if (stamp.empty()) {
            logprintf(log, "! POP3 server offers no APOP time stamp\n");
            return LoginResult::Refused;
        }
        if (cfg.verbose) logprintf(log, "+ Sending APOP command...\n");
        std::string digest = apopdigest(stamp, password);
        bool ok = sendsecret(sock, log, "APOP %s %s\r\n", cfg.popuser.c_str(), digest.c_str()) &&
                  Positive(sock, log);
        wipesecret(digest);
        return ok ? LoginResult::Done : LoginResult::Refused;
    }
    if (cfg.popauthmech == AuthMech::XOAuth2) {
        if (cfg.verbose) logprintf(log, "+ Sending AUTH XOAUTH2 command...\n");
        return XOAuth2(sock, log, cfg.popuser, password) ? LoginResult::Done
                                                           : LoginResult::Refused;
    }
    if (cfg.verbose) logprintf(log, "+ Sending USER command...\n");
    if (!sendcommand(sock, log, "USER %s\r\n", cfg.popuser.c_str()) || !Positive(sock, log))
        return LoginResult::Refused;
    if (cfg.verbose) logprintf(log, "+ Sending PASS command...\n");
    if (!sendsecret(sock, log, "PASS %s\r\n", password.c_str()) || !Positive(sock, log))
        return LoginResult::Refused;
    return LoginResult::Done;
}

}  // namespace qv
