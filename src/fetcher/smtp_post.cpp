// smtp_post.cpp - postemail: the mail replies of the packet to the SMTP
// server, the envelope of each message taken from its From, To, Cc and Bcc
// lines.
//
// Console and log: "Posting mail to %s...", "Mailing from %s" per message,
// "Mailing to %s" per To or Cc recipient, and for Bcc recipients only
// their number ("Mailing to %zu Bcc recipients"): the member list of a
// mailing-list copy is never shown or logged.  Refusals: "! Recipient
// refused by SMTP server", "! Posting to SMTP server failed", "! SMTP
// server won't accept message", "! SMTP server did not accept message".
//
// With BOUNCES Yes a refusal for good (5xx to MAIL FROM, to every
// recipient, to some of the visible recipients, or after the message) is
// returned to the author as a notice in the SOUP folder before the
// message is dropped ("* Refusal returned to %s").
//
// A temporary refusal (4xx) of the sender, of DATA or of the message keeps
// the message queued for the next run; a message with more than 100
// recipients goes out in several transactions, and a temporary refusal of
// a later one leaves the earlier ones delivered (their recipients may get
// the message again next time).

#include <cstdio>
#include <string>
#include <string_view>

#include "common/printable_text.h"
#include "common/text.h"
#include "fetcher/dialogue.h"
#include "fetcher/fetcher_limits.h"
#include "fetcher/kerlo_config.h"
#include "fetcher/message_text.h"
#include "fetcher/password_command.h"
#include "fetcher/refusal_notice.h"
#include "fetcher/reply_poster.h"
#include "fetcher/smtp.h"
#include "fetcher/transfers.h"

namespace qv {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The envelope from the message's header lines, up to the empty line.
void ScanEnvelope(const MessageSource &message, Envelope &env) {
    MessageLines lines = message.Lines();
    std::string_view line;
    bool continued = false, continuedBcc = false;
    while (lines.Next(line) && !isemptyline(line)) {
        if (StartsWithNoCase(line, "From:")) {
            processemail(line.substr(5), true, false, env);
            continued = false;
        } else if (StartsWithNoCase(line, "To:") || StartsWithNoCase(line, "Cc:")) {
            processemail(line.substr(3), false, false, env);
            continued = true;
            continuedBcc = false;
        } else if (StartsWithNoCase(line, "Bcc:")) {
            processemail(line.substr(4), false, true, env);
            continued = continuedBcc = true;
        } else if (continued && IsBlank(line[0])) {
            processemail(line, false, continuedBcc, env);
        } else {
            continued = false;
        }
    }
}

class SmtpTransport : public ReplyTransport {
  public:
    explicit SmtpTransport(KerloRun &run) : run_(run) {}
    ~SmtpTransport() override { wipesecret(password_); }

    bool Connect() override {
        const KerloConfig &cfg = run_.config;
        // The password (or token) is had before connecting: a password
        // command that fails costs no connection.
        if (!cfg.smtpuser.empty() &&
            !serverpassword(run_.log, "SMTP", cfg.smtppasscmd, cfg.smtppass, password_))
            return false;
        const ServerSpec server{cfg.smtphost, cfg.smtptls, kSmtpPort, kSmtpTlsPort, "SMTP"};
        if (!opensession(sock_, run_.log, server, cfg.tls, "Posting mail to", cfg.verbose))
            return false;
        if (getsmtpanswer(sock_, run_.log, 0) != SMTP_OK) return false;
        LoginResult login = smtplogin(sock_, run_.log, cfg, password_);
        wipesecret(password_);
        if (login == LoginResult::Refused) Quit();
        if (login != LoginResult::Done) return false;
        sock_.ulTimeout = kDialogueTimeout;
        return true;
    }

    PostResult Post(const MessageSource &message, const char *path) override {
        Envelope &env = env_;
        env.fromemail.clear();
        env.emaillist.clear();
        env.fromBcc.clear();
        ScanEnvelope(message, env);
        if (env.fromemail.empty()) {
            logprintf(run_.log, "! No From address specified in message - skipping\n");
            return PostResult::Bad;
        }
        if (env.emaillist.empty()) {
            logprintf(run_.log, "! No To address specified in message - skipping\n");
            return PostResult::Bad;
        }
        logprintf(run_.log, "Mailing from %s\n", PrintableText(env.fromemail).c_str());
        size_t bcc = 0;
        for (bool b : env.fromBcc) bcc += b ? 1 : 0;
        if (bcc > 0) logprintf(run_.log, "Mailing to %zu Bcc recipients\n", bcc);
        Outcome outcome;
        outcome.facts.what = "mail";
        outcome.facts.server = "SMTP server " + run_.config.smtphost;
        for (size_t first = 0; first < env.emaillist.size();
             first += kMaxRecipientsPerTransaction) {
            PostResult r = Transaction(env, first, message, path, outcome);
            if (r != PostResult::Handled) return r;
        }
        // A mail nobody got comes back whatever was refused; a mail some
        // got comes back for the visible recipients it did not reach.
        bool refused = outcome.delivered ? !outcome.facts.refused.empty()
                                         : !outcome.facts.answers.empty();
        if (run_.config.bounces && refused)
            return returntoauthor(run_, outcome.facts, message, env.fromemail, outcome.delivered);
        return PostResult::Handled;
    }

    bool SignOff() override {
        if (!sendcommand(sock_, run_.log, "QUIT\r\n") ||
            getsmtpanswer(sock_, run_.log, 0) != SMTP_OK)
            return false;
        sock_.Close();
        if (run_.config.verbose) logprintf(run_.log, "+ SMTP session successfully terminated\n");
        return true;
    }

    void Quit() override {
        sendquit(sock_, run_.log, [this] { getsmtpanswer(sock_, run_.log, 0); });
    }

    void Close() override {
        if (sock_.iSock >= 0) sock_.Close();
    }

  private:
    // What became of a message over its transactions.
    struct Outcome {
        RefusalFacts facts;      // refusals for good, for the author
        bool delivered = false;  // some recipient got it
    };

    // Notes recipients [first, last) of `env` as not reached, `accepted`
    // (when given) picking those the server had taken.
    static void NotReached(const Envelope &env, size_t first, size_t last,
                           const std::vector<bool> *accepted, RefusalFacts &facts) {
        for (size_t i = first; i < last; ++i) {
            if (accepted != nullptr && !(*accepted)[i - first]) continue;
            if (env.fromBcc[i])
                ++facts.hiddenRefused;
            else
                facts.refused.push_back(env.emaillist[i]);
        }
    }

    // One SMTP transaction for the recipients from `first` on (at most
    // kMaxRecipientsPerTransaction of them).  Refusals for good are noted
    // in `outcome` when they are to be returned to the author.
    PostResult Transaction(const Envelope &env, size_t first, const MessageSource &message,
                           const char *path, Outcome &outcome) {
        KerloLog &log = run_.log;
        const bool bounces = run_.config.bounces;
        size_t last = first + kMaxRecipientsPerTransaction;
        if (last > env.emaillist.size()) last = env.emaillist.size();
        if (!sendcommand(sock_, log, "MAIL FROM:<%s>\r\n", env.fromemail.c_str()))
            return PostResult::Broken;
        // The text is made ready while the server answers.
        if (first == 0) text_.Prepare(message, true);
        int answer = readsmtpreply(sock_, log, 0, reply_);
        if (answer != SMTP_OK) {
            if (answer == SMTP_ERR) logprintf(log, "! Posting to SMTP server failed\n");
            // A sender refused for good comes back to its author; a server
            // that wants a login first (530) refuses the session, not the mail.
            if (answer == SMTP_ERR && bounces && reply_.code / 100 == 5 && reply_.code != 530) {
                outcome.facts.answers.push_back({"", reply_.lines});
                NotReached(env, first, last, nullptr, outcome.facts);
                return PostResult::Handled;
            }
            return PostResult::Broken;
        }
        std::vector<bool> accepted(last - first, false);
        size_t acceptedCount = 0;
        bool temporary = false;
        for (size_t i = first; i < last; ++i) {
            const std::string &to = env.emaillist[i];
            bool hidden = env.fromBcc[i];
            if (!hidden) logprintf(log, "Mailing to %s\n", PrintableText(to).c_str());
            if (!sendcommand(sock_, log, "RCPT TO:<%s>\r\n", to.c_str())) return PostResult::Broken;
            // The server's text for a Bcc recipient names it: not logged.
            answer = readsmtpreply(sock_, log, hidden ? 1 : 0, reply_);
            if (answer < 0) return PostResult::Broken;
            if (answer == SMTP_OK) {
                accepted[i - first] = true;
                ++acceptedCount;
                continue;
            }
            logprintf(log, "! Recipient refused by SMTP server\n");
            if (reply_.code / 100 == 4) {
                temporary = true;
            } else if (hidden) {
                ++outcome.facts.hiddenRefused;
            } else {
                outcome.facts.refused.push_back(to);
                outcome.facts.answers.push_back({to, reply_.lines});
            }
        }
        if (acceptedCount == 0) {
            // Nobody to send to: the transaction is given up; the message
            // waits for the next run when a refusal was only for now.
            if (!sendcommand(sock_, log, "RSET\r\n") || getsmtpanswer(sock_, log, 0) < 0)
                return PostResult::Broken;
            return temporary ? PostResult::Kept : PostResult::Handled;
        }
        if (!sendcommand(sock_, log, "DATA\r\n")) return PostResult::Broken;
        answer = getsmtpanswer(sock_, log, 0);
        if (answer != SMTP_OK) {
            if (answer == SMTP_ERR) logprintf(log, "! SMTP server won't accept message\n");
            return PostResult::Broken;
        }
        if (!text_.Send(sock_, log, path)) return PostResult::Broken;
        answer = readsmtpreply(sock_, log, 0, reply_);
        if (answer < 0) return PostResult::Broken;
        if (answer == SMTP_ERR) {
            logprintf(log, "! SMTP server did not accept message\n");
            if (reply_.code / 100 == 4) return PostResult::Kept;
            outcome.facts.answers.push_back({"", reply_.lines});
            NotReached(env, first, last, &accepted, outcome.facts);
            return PostResult::Handled;
        }
        outcome.delivered = true;
        return PostResult::Handled;
    }

    KerloRun &run_;
    Socket sock_;
    std::string password_;  // wiped once the login is done
    SmtpReply reply_;
    // Kept from message to message, so that their room is reused.
    Envelope env_;
    OutgoingText text_;
};

}  // namespace

int postemail(KerloRun &run) {
    const KerloConfig &cfg = run.config;
    bool missing = false;
    if (cfg.hostname.empty()) {
        logprintf(run.log, "Your hostname not defined\n");
        missing = true;
    }
    if (cfg.smtphost.empty()) {
        logprintf(run.log, "SMTP hostname not defined\n");
        missing = true;
    }
    if (!cfg.smtpuser.empty() && cfg.smtppass.empty() && cfg.smtppasscmd.empty()) {
        logprintf(run.log, "SMTP password not defined\n");
        missing = true;
    }
    if (missing) {
        run.killreplies = 0;
        logprintf(run.log, "(skipping email post)\n");
        return 0;
    }
    const PosterKind kind{"mail",
                          "news",
                          cfg.transfer[NEWS][POST] != 0,
                          "News found --- will keep REPLIES file\n",
                          true,
                          "+ No REPLIES file found, not posting any email\n",
                          "+ No mail messages to be posted\n",
                          "(skipping email post)\n"};
    SmtpTransport transport(run);
    return postreplies(run, kind, transport);
}

}  // namespace qv
