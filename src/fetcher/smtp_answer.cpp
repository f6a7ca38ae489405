// smtp_answer.cpp - reading an SMTP reply, single- or multi-line, and
// collecting envelope addresses from header texts.

#include "common/printable_text.h"
#include "fetcher/dialogue.h"
#include "fetcher/fetcher_limits.h"
#include "fetcher/pop3.h"
#include "fetcher/smtp.h"

namespace qv {

namespace {

// Reads a reply up to its last line; `keep` receives every line.
int ReadReply(Socket &sock, KerloLog &log, int quiet, int *code, SmtpReply *keep) {
    std::string last;
    size_t kept = 0;
    for (size_t lines = 0;; ++lines) {
        if (!readanswerline(sock, log, "SMTP", last)) return -1;
        // A line that would pass the limit is dropped but still read off the connection, so the
        // next command doesn't meet leftovers of this reply.
        if (keep != nullptr && kept + last.size() <= kMaxReplyText) {
            keep->lines.push_back(last);
            kept += last.size();
        }
        int replyCode = replycode(last);
        // "250-SIZE" announces another line; "250 OK", a bare "250" or a line without a code ends
        // the reply.
        bool more = replyCode != 0 && last.size() > 3 && last[3] == '-';
        // At kMaxReplyLines the current line counts as the last even with a hyphen, so an endless
        // reply can't hold the loop.
        if (more && lines + 1 < kMaxReplyLines) continue;
        if (code != nullptr) *code = replyCode;
        if (keep != nullptr) keep->code = replyCode;
        // 3 counts as success because DATA and the login steps are answered with 3xx when the
        // server wants more.
        if (!last.empty() && (last[0] == '1' || last[0] == '2' || last[0] == '3')) return SMTP_OK;
        if (!quiet) logprintf(log, "SMTP host returned error: %s", PrintableLine(last).c_str());
        return SMTP_ERR;
    }
}

}  // namespace

int getsmtpanswer(Socket &sock, KerloLog &log, int quiet, int *code) {
    return ReadReply(sock, log, quiet, code, nullptr);
}

int readsmtpreply(Socket &sock, KerloLog &log, int quiet, SmtpReply &reply) {
    // The caller may reuse one reply for many commands. Only the lines are cleared: after -1, code
    // still holds the previous reply's value.
    reply.lines.clear();
    return ReadReply(sock, log, quiet, nullptr, &reply);
}

void processemail(std::string_view text, bool isfrom, bool bcc, Envelope &env) {
    size_t pos = 0;
    while (pos <= text.size()) {
        // The item runs to a comma outside quotes and brackets.  Only double
        // quotes quote: an apostrophe is part of a name (O'Brien).
        bool quoted = false;
        int depth = 0;
        size_t end = pos;
        for (; end < text.size(); ++end) {
            char c = text[end];
            if (c == '"') {
                quoted = !quoted;
            } else if (!quoted) {
                if (c == '(' || c == '<') ++depth;
                if ((c == ')' || c == '>') && depth > 0) --depth;
                if (c == ',' && depth == 0) break;
            }
        }
        std::string_view item = text.substr(pos, end - pos);
        size_t at = item.find('@');
        // An item without an at sign, such as the empty one after a trailing comma, adds nothing.
        if (at != std::string_view::npos) {
            size_t begin = at;
            while (begin > 0 && !isdelimiter(item[begin - 1])) --begin;
            size_t stop = at + 1;
            while (stop < item.size() && !isdelimiter(item[stop])) ++stop;
            std::string address(item.substr(begin, stop - begin));
            if (isfrom) {
                // A later sender address replaces an earlier one, whereas recipients accumulate.
                env.fromemail = address;
            } else {
                env.emaillist.push_back(address);
                // Pushed together with the address: both lists must stay the same length, as the
                // poster looks up the Bcc flag by recipient index.
                env.fromBcc.push_back(bcc);
            }
        }
        if (end >= text.size()) break;
        pos = end + 1;
    }
}

}  // namespace qv
