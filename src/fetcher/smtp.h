// smtp.h - the SMTP post: postemail (declared in transfers.h), its answer
// reader and the envelope taken from a message's headers.

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fetcher/dialogue.h"
#include "fetcher/kerlo_config.h"
#include "fetcher/kerlo_log.h"
#include "fetcher/socket.h"

namespace qv {

enum { SMTP_OK = 0, SMTP_ERR = 1 };

// Reads one whole SMTP reply: continuation lines ("250-...") up to the line
// that ends it ("250 ..."); the reply's class is that of its last line.
// SMTP_OK for a first digit 1, 2 or 3; SMTP_ERR for any other line, logged
// as "SMTP host returned error: %s" unless `quiet`; -1 for a time-out or a
// failed receive (logged).  `code` receives the three-digit reply code (0
// when the line holds none).
int getsmtpanswer(Socket &sock, KerloLog &log, int quiet, int *code = nullptr);

// One whole SMTP reply: its code and its lines as received (line ends
// included), at most kMaxReplyText bytes of them.
struct SmtpReply {
    int code = 0;
    std::vector<std::string> lines;
};

// As getsmtpanswer, keeping every line of the reply in `reply`.
int readsmtpreply(Socket &sock, KerloLog &log, int quiet, SmtpReply &reply);

// After the greeting: EHLO (HELO when the server refuses it), STARTTLS
// and EHLO again when SMTPTLS is STARTTLS, then AUTH (PLAIN, else LOGIN,
// or XOAUTH2 when SMTPAUTHMECH says so) when SMTPUSER is set.  Without
// TLS and login settings just HELO, as plain SMTP always did.  A login
// without TLS is refused unless SMTPAUTHPLAIN is Yes.
LoginResult smtplogin(Socket &sock, KerloLog &log, const KerloConfig &cfg,
                      const std::string &password);

// The envelope of one message, taken from its From, To, Cc and Bcc lines.
struct Envelope {
    std::string fromemail;  // empty: no sender found
    std::vector<std::string> emaillist;
    // How many of emaillist came from Bcc lines (they are never logged).
    std::vector<bool> fromBcc;
};

// Address collection of one header text: the text is split into items at
// commas outside double quotes, parentheses and angle brackets; each item
// with an at sign yields the address around its first at sign (between
// the delimiters before and after it).  With `isfrom` the address becomes
// the sender, otherwise a recipient (`bcc`: one from a Bcc line).
void processemail(std::string_view text, bool isfrom, bool bcc, Envelope &env);

}  // namespace qv
