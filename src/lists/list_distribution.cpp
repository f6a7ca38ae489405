// list_distribution.cpp - one copy of a list posting to all members.

#include "lists/list_distribution.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "common/calendar.h"
#include "common/durable.h"
#include "common/text.h"
#include "frame/ftn_options.h"
#include "frame/product_name.h"
#include "frame/reply_files.h"
#include "ftn/msg_id.h"
#include "lists/list_members.h"
#include "lists/list_reply.h"
#include "lists/mail_list.h"

namespace qv {

namespace {

constexpr size_t kBodyCopyBuffer = 64 * 1024;

// "Day, dd Mon yyyy hh:mm:ss" of the posting's own date.
std::string PostingDate(const ImportDate &date) {
    // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    std::tm tm{};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_hour = date.hour;
    tm.tm_min = date.minute;
    tm.tm_sec = date.second;
    // A negative weekday is raised to 0, Sunday, so that ListDate gets no negative day number.
    tm.tm_wday = std::max(0, DayOfWeek(date.year, date.month, date.day));
    std::string text = ListDate(tm);
    if (!date.zone.empty()) text += " " + HeaderValue(date.zone);
    return text;
}

// Builds the header lines that follow the "Bcc:" header, down to the empty line that ends them.
// The body is copied behind it unchanged, so the content type and transfer encoding given here
// have to describe the original bytes.
std::string PostingHeader(GatewayRun &run, const MailList &list, const ImportMessage &msg,
                          const std::string &messageId) {
    const GatewayConfig &config = run.config;
    std::string h = "From: " + HeaderValue(msg.senderAddress);
    if (!msg.senderName.empty()) h += " (" + HeaderValue(msg.senderName) + ")";
    h += "\nReply-to: " + HeaderValue(list.address) + "\n";
    h += "Sender: " + HeaderValue(list.address) + "\n";
    if (list.keeperAddress) h += "Errors-To: " + HeaderValue(*list.keeperAddress) + "\n";
    h += "Subject: " + HeaderValue(msg.subject) + "\n";
    h += "Date: " + PostingDate(msg.date) + "\n";
    // With the "@" of the posting's identifier already replaced, "a@b" sent to list "l@h" gives
    // "<a#b-l@h>", which keeps a single "@" as a Message-ID needs.
    h += "Message-ID: <" + HeaderValue(messageId) + "-" + HeaderValue(list.address) + ">\n";
    // Either form of reference is enough: a textual identifier or a Fidonet one, where serial 0
    // means there is none.
    if (!msg.replyId.empty() || msg.fidoReplyId.serial != 0)
        h += "In-Reply-To: " +
             FormatMessageId(msg.replyId, msg.fidoReplyId.serial, msg.fidoReplyId.address,
                             GatewayIdOptions(config)) +
             "\n";
    if (!config.Organization.empty())
        h += "Organization: " + HeaderValue(config.Organization) + "\n";
    h += "X-MailServer: " + GatewayProductName() + "\n";
    h += "Mime-version: 1.0\n";
    if (!msg.contentType.empty())
        h += "Content-Type: " + HeaderValue(msg.contentType) + "\n";
    else
        h += "Content-Type: text/plain; charset=" +
             HeaderValue(msg.charset.empty() ? "us-ascii" : msg.charset) + "\n";
    h += "Content-Transfer-Encoding: " +
         HeaderValue(msg.contentTransferEncoding.empty() ? "7bit" : msg.contentTransferEncoding) +
         "\n\n";
    return h;
}

// Copies the bytes [from, end) of `fd` to `out`, exactly: the copy stops
// at the posting's end even inside a line.
bool CopyBody(int fd, int64_t from, int64_t end, std::FILE *out) {
    // A body of 100000 bytes takes two rounds, 65536 and then 34464 bytes; the buffer size bounds
    // the memory used however long the posting is.
    std::vector<char> buffer(kBodyCopyBuffer);
    while (from < end) {
        size_t want = static_cast<size_t>(std::min<int64_t>(end - from, kBodyCopyBuffer));
        // pread leaves the descriptor's file position alone, so whoever else reads through fd is
        // not disturbed.
        ssize_t got = ::pread(fd, buffer.data(), want, from);
        if (got < 0 && errno == EINTR) continue;
        // Zero bytes before `end` means the file is shorter than the posting claims; that counts
        // as failure, not as a shorter body.
        if (got <= 0) return false;
        if (std::fwrite(buffer.data(), 1, static_cast<size_t>(got), out) !=
            static_cast<size_t>(got))
            return false;
        from += got;
    }
    return true;
}

}  // namespace

bool DistributeListMessage(ListSession &session, MailList &list, int fd, int64_t bodyStart,
                           int64_t end, ImportMessage &msg, ImportCounters &counters) {
    GatewayRun &run = session.Run();
    ListUser user;
    ListUserPlace place;
    // The three refusals come before anything in msg is changed and return false, so a refused
    // posting is not gated into the area either.
    if (!FindListUser(session.Members(list), ListRecordText(msg.senderAddress), user, place)) {
        SendListReply(session, list, NewListUser(list, msg), ListTemplate::SubscribeInfo, msg,
                      counters);
        return false;
    }
    if (user.status == kListStatusBarred) {
        SendListReply(session, list, user, ListTemplate::BlackList, msg, counters);
        return false;
    }
    if (user.status == kListStatusReadOnly) {
        SendListReply(session, list, user, ListTemplate::ReadOnly, msg, counters);
        return false;
    }
    if (list.userCount == 0) return true;
    // Done in msg before the header is built, so both use the same text. Replacing works on each
    // "@", not just the first.
    std::replace(msg.messageId.begin(), msg.messageId.end(), '@', '#');
    std::string messageId = msg.messageId;
    // Only the local text is filled in; msg.messageId stays empty. Number 42 on list "l@h" ends up
    // as "<post-42-l@h>".
    if (messageId.empty()) {
        char number[16];
        std::snprintf(number, sizeof number, "%lu",
                      static_cast<unsigned long>(NextListMessageNumber(
                          run.lists, msg.senderAddress, msg.subject, std::time(nullptr))));
        messageId = "post-" + std::string(number);
    }
    std::string header = PostingHeader(run, list, msg, messageId);
    // Has to stand before AppendReplyMessage, or replies to earlier messages would land behind
    // this copy.
    session.Flush(counters);
    size_t addresses = 0;
    const std::string &bcc = session.BccHeader(list, addresses);
    // A list with no receiving member gets no copy at all.
    if (addresses == 0) return true;
    session.Wrote(AppendReplyMessage(run, ReplyKind::Mail, [&](std::FILE *out) {
        // ftello gives -1 on failure, which is raised to 0 so that the range computed below never
        // starts at a negative offset.
        off_t begin = std::max<off_t>(0, ftello(out));
        if (std::fwrite(bcc.data(), 1, bcc.size(), out) != bcc.size() ||
            std::fwrite(header.data(), 1, header.size(), out) != header.size() ||
            !CopyBody(fd, bodyStart, end, out) || std::fflush(out) != 0)
            return false;
        // A copy holds every member's address: the disk starts on it now,
        // so the sync of the reply files waits only for the last copies.
        off_t written = ftello(out);
        // The fflush above has handed the bytes to the kernel, which is needed because this call
        // works on the descriptor and not on the stream's buffer. Its result is dropped: it is a
        // head start and does not replace the later sync.
        if (written > begin) (void)StartWriteback(fileno(out), begin, written - begin);
        return true;
    }));
    // True says the posting was accepted; whether the copy could be written is passed to
    // session.Wrote instead.
    return true;
}

}  // namespace qv
