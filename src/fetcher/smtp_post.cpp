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

    bool Connect() override {
        const KerloConfig &cfg = run_.config;
        if (!opensession(sock_, run_.log, cfg.smtphost, kSmtpPort, "Posting mail to", "SMTP",
                         cfg.verbose))
            return false;
        if (cfg.verbose) logprintf(run_.log, "+ Connected, sending HELO...\n");
        if (getsmtpanswer(sock_, run_.log, 0) != SMTP_OK) return false;
        if (!sendcommand(sock_, run_.log, "HELO %s\r\n", cfg.hostname.c_str()) ||
            getsmtpanswer(sock_, run_.log, 0) != SMTP_OK) {
            Quit();
            return false;
        }
        sock_.ulTimeout = kDialogueTimeout;
        return true;
    }

    PostResult Post(FILE *file, const char *path, int64_t start, int64_t end) override {
        MessageSource message(file, start, end);
        Envelope env;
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
        for (size_t first = 0; first < env.emaillist.size();
             first += kMaxRecipientsPerTransaction) {
            PostResult r = Transaction(env, first, message, path);
            if (r != PostResult::Handled) return r;
        }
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
    // One SMTP transaction for the recipients from `first` on (at most
    // kMaxRecipientsPerTransaction of them).
    PostResult Transaction(const Envelope &env, size_t first, const MessageSource &message,
                           const char *path) {
        KerloLog &log = run_.log;
        if (!sendcommand(sock_, log, "MAIL FROM:<%s>\r\n", env.fromemail.c_str()))
            return PostResult::Broken;
        int answer = getsmtpanswer(sock_, log, 0);
        if (answer != SMTP_OK) {
            if (answer == SMTP_ERR) logprintf(log, "! Posting to SMTP server failed\n");
            return PostResult::Broken;
        }
        size_t last = first + kMaxRecipientsPerTransaction;
        if (last > env.emaillist.size()) last = env.emaillist.size();
        size_t accepted = 0;
        bool temporary = false;
        for (size_t i = first; i < last; ++i) {
            const std::string &to = env.emaillist[i];
            bool hidden = env.fromBcc[i];
            if (!hidden) logprintf(log, "Mailing to %s\n", PrintableText(to).c_str());
            if (!sendcommand(sock_, log, "RCPT TO:<%s>\r\n", to.c_str())) return PostResult::Broken;
            int code = 0;
            // The server's text for a Bcc recipient names it: not logged.
            answer = getsmtpanswer(sock_, log, hidden ? 1 : 0, &code);
            if (answer < 0) return PostResult::Broken;
            if (answer == SMTP_OK) {
                ++accepted;
            } else {
                logprintf(log, "! Recipient refused by SMTP server\n");
                temporary = temporary || code / 100 == 4;
            }
        }
        if (accepted == 0) {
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
        if (!sendmessage(sock_, log, message, path, true)) return PostResult::Broken;
        int code = 0;
        answer = getsmtpanswer(sock_, log, 0, &code);
        if (answer < 0) return PostResult::Broken;
        if (answer == SMTP_ERR) {
            logprintf(log, "! SMTP server did not accept message\n");
            if (code / 100 == 4) return PostResult::Kept;
        }
        return PostResult::Handled;
    }

    KerloRun &run_;
    Socket sock_;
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
