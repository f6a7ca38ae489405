// smtp_login.cpp - the start of an SMTP session beyond HELO: EHLO and its
// capabilities, STARTTLS (RFC 3207) and AUTH (RFC 4954: PLAIN, LOGIN, or
// XOAUTH2 with an OAuth2 token).
//
// Prints the server's refusals ("SMTP host returned error: ..."), "! SMTP
// server offers no STARTTLS - no mail is sent without TLS", "! SMTP login
// needs TLS (SMTPTLS), or SMTPAUTHPLAIN Yes", "! SMTP server offers no
// AUTH PLAIN or LOGIN", "! SMTP server offers no AUTH XOAUTH2", "! SMTP
// login failed", verbose "+ Connected, sending EHLO...".  The password and
// the token are never shown or logged.

#include <set>
#include <string>
#include <string_view>

#include "common/text.h"
#include "fetcher/dialogue.h"
#include "fetcher/password_command.h"
#include "fetcher/sasl.h"
#include "fetcher/smtp.h"

namespace qv {
namespace {

// What the server offered in its EHLO reply.
struct Capabilities {
    bool startTls = false;
    std::set<std::string> auth;  // upper-case mechanism names
};

void AddMechanisms(std::string_view text, Capabilities &caps) {
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '=')) ++pos;
        size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        if (end > pos) caps.auth.insert(ToUpperAscii(text.substr(pos, end - pos)));
        pos = end;
    }
}

// The capability lines of an EHLO reply: every line after the first.
Capabilities ReadCapabilities(const SmtpReply &reply) {
    Capabilities caps;
    for (size_t i = 1; i < reply.lines.size(); ++i) {
        std::string_view line = reply.lines[i];
        if (line.size() < 4) continue;
        line.remove_prefix(4);
        size_t cut = line.find_first_of("\r\n");
        if (cut != std::string_view::npos) line = line.substr(0, cut);
        if (EqualsNoCase(line, "STARTTLS")) caps.startTls = true;
        // "AUTH PLAIN LOGIN" and the older "AUTH=PLAIN LOGIN".
        if (StartsWithNoCase(line, "AUTH ") || StartsWithNoCase(line, "AUTH="))
            AddMechanisms(line.substr(5), caps);
    }
    return caps;
}

// EHLO, or HELO when the server does not know EHLO.  False when the
// dialogue broke or both were refused.
bool Greet(Socket &sock, KerloLog &log, const KerloConfig &cfg, Capabilities &caps) {
    if (!sendcommand(sock, log, "EHLO %s\r\n", cfg.hostname.c_str())) return false;
    SmtpReply reply;
    int answer = readsmtpreply(sock, log, 1, reply);
    if (answer < 0) return false;
    if (answer == SMTP_OK) {
        caps = ReadCapabilities(reply);
        return true;
    }
    caps = Capabilities();
    return sendcommand(sock, log, "HELO %s\r\n", cfg.hostname.c_str()) &&
           getsmtpanswer(sock, log, 0) == SMTP_OK;
}

// Sends one step of a login and reads its answer; `code` receives the
// reply code.  False when the dialogue broke.
bool Step(Socket &sock, KerloLog &log, const std::string &line, int &code) {
    bool sent = sendsecret(sock, log, "%s\r\n", line.c_str());
    return sent && getsmtpanswer(sock, log, 0, &code) >= 0;
}

LoginResult Authenticate(Socket &sock, KerloLog &log, const KerloConfig &cfg,
                         const Capabilities &caps, const std::string &password) {
    std::string line;
    int code = 0;
    bool dialogue = false;
    if (cfg.smtpauthmech == AuthMech::XOAuth2) {
        if (caps.auth.count("XOAUTH2") == 0) {
            logprintf(log, "! SMTP server offers no AUTH XOAUTH2\n");
            return LoginResult::Refused;
        }
        if (cfg.verbose) logprintf(log, "+ Sending AUTH XOAUTH2...\n");
        line = "AUTH XOAUTH2 " + saslxoauth2(cfg.smtpuser, password);
        dialogue = Step(sock, log, line, code);
        // A refused token draws a continuation with the reason; the empty
        // response ends the exchange with the final refusal.
        if (dialogue && code == 334) dialogue = Step(sock, log, "", code);
    } else if (caps.auth.count("PLAIN") != 0) {
        if (cfg.verbose) logprintf(log, "+ Sending AUTH PLAIN...\n");
        line = "AUTH PLAIN " + saslplain(cfg.smtpuser, password);
        dialogue = Step(sock, log, line, code);
    } else if (caps.auth.count("LOGIN") != 0) {
        if (cfg.verbose) logprintf(log, "+ Sending AUTH LOGIN...\n");
        dialogue = Step(sock, log, "AUTH LOGIN", code);
        if (dialogue && code == 334) dialogue = Step(sock, log, base64encode(cfg.smtpuser), code);
        if (dialogue && code == 334) {
            line = base64encode(password);
            dialogue = Step(sock, log, line, code);
        }
    } else {
        logprintf(log, "! SMTP server offers no AUTH PLAIN or LOGIN\n");
        return LoginResult::Refused;
    }
    wipesecret(line);
    if (!dialogue) return LoginResult::Broken;
    if (code / 100 == 2) return LoginResult::Done;
    logprintf(log, "! SMTP login failed\n");
    return LoginResult::Refused;
}

}  // namespace

LoginResult smtplogin(Socket &sock, KerloLog &log, const KerloConfig &cfg,
                      const std::string &password) {
    const bool login = !cfg.smtpuser.empty();
    if (cfg.smtptls == TlsMode::No && !login) {
        // Plain SMTP, as it always was.
        if (cfg.verbose) logprintf(log, "+ Connected, sending HELO...\n");
        return sendcommand(sock, log, "HELO %s\r\n", cfg.hostname.c_str()) &&
                       getsmtpanswer(sock, log, 0) == SMTP_OK
                   ? LoginResult::Done
                   : LoginResult::Refused;
    }
    if (cfg.verbose) logprintf(log, "+ Connected, sending EHLO...\n");
    Capabilities caps;
    if (!Greet(sock, log, cfg, caps)) return LoginResult::Refused;
    if (cfg.smtptls == TlsMode::StartTls) {
        if (!caps.startTls) {
            logprintf(log, "! SMTP server offers no STARTTLS - no mail is sent without TLS\n");
            return LoginResult::Refused;
        }
        if (!sendcommand(sock, log, "STARTTLS\r\n")) return LoginResult::Refused;
        if (getsmtpanswer(sock, log, 0) != SMTP_OK) {
            logprintf(log, "! SMTP server offers no STARTTLS - no mail is sent without TLS\n");
            return LoginResult::Refused;
        }
        if (!securesession(sock, log, cfg.tls, cfg.verbose != 0)) return LoginResult::Broken;
        // What the server said before TLS counts for nothing now.
        if (!Greet(sock, log, cfg, caps)) return LoginResult::Refused;
    }
    if (!login) return LoginResult::Done;
    if (!sock.IsTls() && !cfg.smtpauthplain) {
        logprintf(log, "! SMTP login needs TLS (SMTPTLS), or SMTPAUTHPLAIN Yes\n");
        return LoginResult::Refused;
    }
    return Authenticate(sock, log, cfg, caps, password);
}

}  // namespace qv
