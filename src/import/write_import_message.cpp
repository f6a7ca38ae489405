// write_import_message.cpp - the packed message text of an imported message.

#include "import/write_import_message.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/text.h"
#include "import/message_head.h"
#include "import/read_import_message.h"

namespace qv {

namespace {

// Accepts both kinds of slash, so a DOS path and a Unix path can be compared by file name alone:
// "IN\A.ZIP" and "in/A.ZIP" both give "A.ZIP".
std::string_view AfterLastSlash(std::string_view path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Adds one line for each further recipient of `kind`, in list order: the label, the address and,
// when there is one, the name in parentheses.
void AppendRecipients(std::string &out, const ImportMessage &msg, RecipientKind kind,
                      const char *label) {
    for (const FurtherRecipient &r : msg.furtherRecipients) {
        if (r.kind != kind) continue;
        out.append(label).append(r.address);
        if (!r.name.empty()) out.append(" (").append(r.name).append(")");
        out.push_back('\r');
    }
}

// Writes the packed message of the second pass into the packet.
class PacketTextSink : public TextSink, public AttachmentTextSink {
  public:
    // Everything but `info` is kept by reference, so the arguments must outlive the sink. LentRoom
    // makes the text pass write into the packet's own buffer.
    PacketTextSink(const GatewayConfig &config, ImportWork &work, ImportMessage &msg,
                   AttachmentLineFilter &filter, int fd, PacketOutput &packet, const std::tm &now,
                   std::string info)
        : TextSink(LentRoom{}),
          config_(config),
          work_(work),
          msg_(msg),
          filter_(filter),
          fd_(fd),
          packet_(packet),
          now_(now),
          info_(std::move(info)) {}

    // Attachment announcements stand in the text but are not counted.
    void WriteAnnouncement(std::string_view text) override {
        if (!msg_.ignoredText) Text(text);
    }
    // Lines of an attachment that could not be decoded go back into the text.
    void RestoreEncodedText(uint64_t begin, uint64_t end) override {
        // The main reader is still in its loop over the message when this is called, so the range
        // is read with a second reader. The lines return as body lines and are broken, held and
        // counted like others.
        MessageLineReader &reader = work_.restoreReader;
        reader.Open(fd_, begin, end);
        while (reader.ReadMessageLine(false, false, false)) work_.text.Line(reader.Line(), false);
    }

    // Goes to the sink directly, so its size is not in bytesInPart_; the counting run, which has
    // no sink, could not add it.
    void InfoBlock() override { Text(info_); }
    void NextPart() override {
        // Text still in lent room must be given back first, or the trailer would not come after
        // it.
        Drain();
        // The call stands before `&& ok_`, so the trailer is attempted even after an earlier
        // failure, and ok_ never returns to true.
        ok_ = WriteMessageTrailer(msg_.kind, packet_, work_.head, config_, msg_, now_) && ok_;
        // Number, subject and file flag are updated between trailer and header: the trailer closes
        // the old part with the old values, and the new header takes the filter's state at the
        // split.
        msg_.partNumber++;
        msg_.attachSubject.assign(filter_.AttachmentSubject());
        msg_.hasFiles = filter_.HasFiles();
        ok_ = WriteMessageHeader(packet_, work_.head, config_, msg_, msg_.kind,
                                 msg_.attachSubject, msg_.junkReason, msg_.ownOrg, now_) &&
              ok_;
    }
    bool ok() const { return ok_; }
    void Fail() { ok_ = false; }

  private:
    // The text goes into the packet's output after the header: line pieces
    // straight into its block, longer pieces appended.
    void Deliver(std::string_view bytes) override {
        // After a failure the text is dropped, while the pass itself runs on so that the filter
        // still sees the remaining lines.
        if (!ok_ || bytes.empty()) return;
        packet_.Append(bytes);
        if (packet_.Failed()) ok_ = false;
    }
    Room Lend(size_t used, bool again) override {
        // Commit comes before the next Room, since the bytes written so far must be kept ahead of
        // the new ones. On the first call `used` is 0.
        packet_.Commit(used);
        if (!again) return {};
        Room room;
        // TextSink writes into this room right after the call, without checking its size again,
        // hence the kMinBlock minimum.
        room.data = packet_.Room(kMinBlock, room.size);
        if (packet_.Failed()) ok_ = false;
        return room;
    }

    const GatewayConfig &config_;
    ImportWork &work_;
    ImportMessage &msg_;
    AttachmentLineFilter &filter_;
    int fd_;
    PacketOutput &packet_;
    const std::tm &now_;
    std::string info_;
    bool ok_ = true;
};

}  // namespace

std::string FormatInfoBlock(const GatewayConfig &config, const ImportMessage &msg,
                            ImportKind areaKind, bool bodyNamesSender, const FtnAddress &routeNode,
                            std::string_view firstPassSubject, bool firstPassFiles) {
    std::string out;
    for (size_t i = 0; i < msg.crossPosted.size(); i++) {
        // Three areas to a line: five areas give "XPost: a, b, c", CR, "XPost: d, e".
        if (i % 3 == 0)
            out.append(i == 0 ? "XPost: " : "\rXPost: ");
        else
            out.append(", ");
        out.append(msg.crossPosted[i]);
    }
    if (!msg.crossPosted.empty()) out.push_back('\r');

    if (!bodyNamesSender && config.HeaderInfoLines < 2) {
        // HeaderInfoLines 0 shows names and 1 shows addresses; from 2 on neither line is written.
        // A line is also left out when name and address are equal but for case, as it would tell
        // nothing new.
        bool byAddress = config.HeaderInfoLines == 1;
        const std::string &from = byAddress ? msg.senderAddress : msg.senderName;
        const std::string &fromOther = byAddress ? msg.senderName : msg.senderAddress;
        if (!from.empty() && !EqualsNoCase(from, fromOther)) out.append("From: " + from + "\r");
        if (areaKind != ImportKind::News) {
            const std::string &to = byAddress ? msg.recipientAddress : msg.recipientName;
            const std::string &toOther = byAddress ? msg.recipientName : msg.recipientAddress;
            if (!to.empty() && !EqualsNoCase(to, toOther)) out.append("To: " + to + "\r");
        }
    }

    AppendRecipients(out, msg, RecipientKind::To, "To: ");
    AppendRecipients(out, msg, RecipientKind::Cc, "Copy: ");
    AppendRecipients(out, msg, RecipientKind::Bcc, "BCopy: ");

    if (msg.wrongRoutePassword) {
        char line[96];
        std::snprintf(line, sizeof line, "*** Incorrect Quorvale Route-password for node %u:%u/%u",
                      routeNode.zone, routeNode.net, routeNode.node);
        out.append(line);
        // A point of 0 is left off, so the node reads 2:5/6, but 2:5/6.7 for point 7.
        if (routeNode.point != 0) out.append("." + std::to_string(routeNode.point));
        out.append(" ***\r");
    }

    // A mail with files has the first pass's subject in its packed header, so its own subject is
    // saved here, unless both end in the same file name.
    if (areaKind != ImportKind::News && firstPassFiles && !firstPassSubject.empty() &&
        !EqualsNoCase(AfterLastSlash(msg.subject), AfterLastSlash(firstPassSubject)))
        out.append("Subject: " + msg.subject + "\r");

    // The empty line parts the block from the body; with nothing to tell, the result stays empty.
    if (!out.empty() || !msg.furtherRecipients.empty()) out.push_back('\r');
    return out;
}

bool WriteImportMessage(const GatewayConfig &config, ImportWork &work, ImportMessage &msg,
                        AttachmentLineFilter &filter, int fd, const SoupMessageSpan &span,
                        PacketOutput &packet, ImportKind areaKind, const std::tm &now) {
    msg.partNumber = 1;
    // Copied because NextPart overwrites both fields in `msg` when the message is split.
    std::string firstPassSubject = msg.attachSubject;
    bool firstPassFiles = msg.hasFiles;
    PacketTextSink sink(config, work, msg, filter, fd, packet, now,
                        FormatInfoBlock(config, msg, areaKind, work.bodyNamesSender, work.routeNode,
                                        firstPassSubject, firstPassFiles));
    // Written before any text asks for room, so the header comes first in the packet. Ignored text
    // gets neither header nor trailer.
    if (!msg.ignoredText && !WriteMessageHeader(packet, work.head, config, msg, msg.kind,
                                                firstPassSubject, msg.junkReason, msg.ownOrg, now))
        sink.Fail();

    work.text.Start(ImportTextOptions(config, msg), &sink);
    filter.BeginPass(true, &sink);
    ForEachImportLine(
        work.reader, filter, fd, span,
        [&](std::string_view line, bool header) {
            // Body lines leave their part's charset for the Fidonet one.
            work.text.Line(header ? line : work.transcoder.Line(line, filter.TextCharset()),
                           header);
            // Once the truncate text was met, no later line can add to the message.
            return !work.text.Truncated();
        },
        [] {},
        [&](MessageLineReader &reader) {
            // Shortcut for runs of ordinary body lines. The filter is asked first, so a line it
            // wants is not written as text; PlainLine does nothing when it refuses, so the line
            // can still go through Line.
            reader.TakeLines(AttachmentLineFilter::PlainTextLine, [&](std::string_view line) {
                return filter.UnchangedText(line) &&
                       work.text.PlainLine(work.transcoder.Line(line, filter.PartCharset()));
            });
        });
    // The last lines may still be in lent room and must reach the packet before the trailer.
    sink.Drain();
    if (!msg.ignoredText && !WriteMessageTrailer(msg.kind, packet, work.head, config, msg, now))
        sink.Fail();
    // A failed read also gives false, even if the packet took all that was written.
    return sink.ok() && !work.reader.ReadFailed();
}

}  // namespace qv
