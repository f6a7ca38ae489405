// list_reply.cpp - administrative replies of the gateway's mailing lists.

#include "lists/list_reply.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/calendar.h"
#include "common/crc32.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "frame/ftn_options.h"
#include "frame/product_name.h"
#include "ftn/msg_id.h"
#include "lists/list_limits.h"
#include "lists/list_template.h"

namespace qv {

namespace {

// Builds one administrative reply from generated mail headers and a template file, and queues it
// with the session. SendListReply gets the template text from the session's store or from disk,
// puts ReplyHeader's output in front of the filled template, and passes the message on with a line
// for the verbose log. Building the header changes run state, because it raises the message
// counter in run.lists. The template is fetched first, so a reply that has no usable template uses
// up no number.
enum class TemplateRead { Read, Unreadable, TooLarge };

TemplateRead ReadTemplate(const std::string &path, std::string &text) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    // A directory can be opened read-only without an error, so S_ISREG is what turns it away. The
    // fstat goes to the open descriptor, so type and size belong to the very file that is read.
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return TemplateRead::Unreadable;
    // Checked before the resize, which keeps a huge file from being allocated. A file of exactly
    // the limit is still accepted.
    if (st.st_size > kMaxListTemplateBytes) return TemplateRead::TooLarge;
    text.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < text.size()) {
        // A read may return less than was asked for, so each round continues at `done`. Bytes
        // added to the file after the fstat are not read.
        ssize_t got = ::read(fd.get(), text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return TemplateRead::Unreadable;
        if (got == 0) break;  // the file became shorter meanwhile
        done += static_cast<size_t>(got);
    }
    // Cuts off the zero bytes that the first resize put in and no read filled.
    text.resize(done);
    return TemplateRead::Read;
}

// "address" or "address (name)".
std::string WithComment(const std::string &address, const std::string &name) {
    std::string out = HeaderValue(address);
    if (!name.empty()) out += " (" + HeaderValue(name) + ")";
    return out;
}

std::string ReplyHeader(GatewayRun &run, const MailList &list, const ListUser &member,
                        const ImportMessage &msg) {
    const GatewayConfig &config = run.config;
    // One clock reading serves both the Date line and the Message-ID number.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string h;
    h += "To: " + WithComment(member.address, member.name) + "\n";
    h += "From: " + WithComment(list.address, list.name) + "\n";
    h += "Reply-to: " + HeaderValue(list.address) + "\n";
    h += "Subject: Re: " + HeaderValue(msg.subject) + "\n";
    h += "Date: " + ListDate(local);
    if (!config.TimeZone.empty()) h += " " + HeaderValue(config.TimeZone);
    h += "\n";
    char number[16];
    // The number has 32 bits, so at most ten digits (4294967295); with the end byte that takes 11
    // of the 16.
    std::snprintf(number, sizeof number, "%lu",
                  static_cast<unsigned long>(
                      NextListMessageNumber(run.lists, member.address, msg.subject, now)));
    h += "Message-ID: <admin-" + std::string(number) + "-" + HeaderValue(list.address) + ">\n";
    // A message without Message-ID gets no In-Reply-To: there is nothing to refer to.
    if (!msg.messageId.empty() || msg.fidoMessageId.recognised)
        h += "In-Reply-To: " +
             FormatMessageId(msg.messageId, msg.fidoMessageId.serial, msg.fidoMessageId.address,
                             GatewayIdOptions(config)) +
             "\n";
    // The message's own organization takes the Organization line and moves the configured one to
    // X-MailListOrg. Without it the configured one stands there, and with neither there is no
    // line.
    if (!msg.organization.empty()) {
        h += "Organization: " + HeaderValue(msg.organization) + "\n";
        if (!config.Organization.empty())
            h += "X-MailListOrg: " + HeaderValue(config.Organization) + "\n";
    } else if (!config.Organization.empty()) {
        h += "Organization: " + HeaderValue(config.Organization) + "\n";
    }
    // The second newline makes the empty line that ends the headers; the template text follows
    // directly.
    h += "X-MailServer: " + GatewayProductName() + "\n\n";
    return h;
}

// The text of the template at `path`: held by the session once read, so
// a run of many commands reads each template once.  Nullptr, after the
// message, when it cannot be used.
const std::string *TemplateText(ListSession &session, const std::string &path,
                                std::string &read) {
    // Points into the session's store, which a later HoldTemplate can move, so it is to be used up
    // before another template is held.
    if (const std::string *held = session.HeldTemplate(path)) return held;
    switch (ReadTemplate(path, read)) {
        case TemplateRead::Read:
            session.HoldTemplate(path, read);
            // The caller's string and not the held copy, since HoldTemplate keeps nothing once its
            // space is used up.
            return &read;
        case TemplateRead::Unreadable:
            logprintf(session.Run().log, "! can't read list template %s; no reply sent\n",
                      path.c_str());
            break;
        case TemplateRead::TooLarge:
            logprintf(session.Run().log,
                      "! list template %s is larger than %lld bytes; no reply sent\n",
                      path.c_str(), static_cast<long long>(kMaxListTemplateBytes));
            break;
    }
    // A failure is not remembered: the next reply with this template tries the file and prints the
    // message again.
    return nullptr;
}

}  // namespace

std::string ListDate(const std::tm &local) {
    char date[64];
    // The double remainder keeps the name indexes in range even for odd fields: a tm_wday of -1
    // gives (-1 + 7) % 7 = 6, a tm_mon of 12 gives 0.
    std::snprintf(date, sizeof date, "%s, %02d %-3s %04d %02d:%02d:%02d",
                  kDayNames[(local.tm_wday % 7 + 7) % 7], local.tm_mday,
                  kMonthNames[(local.tm_mon % 12 + 12) % 12], local.tm_year + 1900, local.tm_hour,
                  local.tm_min, local.tm_sec);
    return date;
}

uint32_t NextListMessageNumber(MailLists &lists, std::string_view address,
                               std::string_view subject, std::time_t now) {
    // Raised before use, so that replies to the same address and subject within one second get
    // different counter values. If address and subject are the same bytes, their checksums cancel
    // out and only time and counter remain.
    lists.messageIdCounter += kListMessageIdStep;
    return Crc32(address) ^ static_cast<uint32_t>(now) ^ Crc32(subject) ^ lists.messageIdCounter;
}

bool SendListReply(ListSession &session, MailList &list, const ListUser &member,
                   ListTemplate which, const ImportMessage &msg, ImportCounters &counters) {
    GatewayRun &run = session.Run();
    const std::optional<std::string> &path = list.Template(which);
    // A template that is not configured is a normal case and ends without a message.
    if (!path) return false;
    std::string read;
    const std::string *body = TemplateText(session, *path, read);
    if (body == nullptr) return false;
    std::string message = ReplyHeader(run, list, member, msg) +
                          FillListTemplate(*body, ListReplyValues(list, member));
    std::string line = "+ reply from " + list.address;
    if (!list.name.empty()) line += " (" + list.name + ")";
    line += " to " + member.address;
    if (!member.name.empty()) line += " (" + member.name + ")";
    // The verbose line is made in any case; Flush decides whether to print it. True means queued
    // only: the session still drops the reply if syncing the list fails.
    session.Queue(list, std::move(message), line + ": " + *path, counters);
    return true;
}

}  // namespace qv
