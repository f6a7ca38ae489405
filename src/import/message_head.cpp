// message_head.cpp - packed message header with kludges, and trailer, of
// an imported message.

#include "import/message_head.h"

#include "frame/ftn_options.h"
#include "frame/product_name.h"
#include "ftn/ftn_limits.h"
#include "mime/utf8_text.h"

namespace qv {

namespace {

// Indexed by the numeric value of JunkReason, so the words must stay in the order of that
// enumeration. A reason past the end of the table gets no JUNKMAIL line.
constexpr const char *kJunkWords[] = {"no junk", "from",    "subject", "body",
                                      "group",   "from=to", "imp/exp"};
// Compared exactly, case included: a target area with this name gets no AREA line.
constexpr const char *kNetmailArea = "NETMAIL";
constexpr const char *kReplyToName = "UUCP";
// Only a reservation, not a limit; longer kludge lines make the string grow.
constexpr size_t kKludgeRoom = 512;

// `text` cut at a field limit, on a character boundary when the message's
// Fidonet text is UTF-8.
std::string_view FieldText(std::string_view text, size_t limit, bool utf8) {
    return text.substr(0, CharacterCutLength(text, limit, utf8));
}

// The INTL, FMPT and TOPT lines of the two addresses, appended to `out`.
void AppendAddressLines(std::string &out, MessageHeadBuffers &buffers,
                        const FtnAddress &destination, const FtnAddress &origin) {
    // The kept lines serve again only while both addresses are the same. The empty test covers the
    // first message, whose addresses could equal the default ones in fresh buffers and would then
    // get no lines.
    if (buffers.addressKludges.empty() || !(buffers.kludgeDestination == destination) ||
        !(buffers.kludgeOrigin == origin)) {
        buffers.addressKludges.clear();
        AppendAddressKludges(buffers.addressKludges, destination, origin);
        buffers.kludgeDestination = destination;
        buffers.kludgeOrigin = origin;
    }
    out += buffers.addressKludges;
}

// The REPLYTO line of the gateway, appended to `out`.
void AppendReplyToLine(std::string &out, MessageHeadBuffers &buffers, const FtnAddress &gateway) {
    // Only the gateway address is compared, since the rest of the line is constant.
    if (buffers.replyToLine.empty() || !(buffers.replyToGateway == gateway)) {
        // Digits and a fixed name: nothing to keep off the line.
        buffers.replyToLine = "\x01REPLYTO ";
        AppendFtn4D(buffers.replyToLine, gateway);
        buffers.replyToLine += ' ';
        buffers.replyToLine += kReplyToName;
        buffers.replyToLine += '\r';
        buffers.replyToGateway = gateway;
    }
    out += buffers.replyToLine;
}

// The header fields and the kludge lines, appended to `out`; the strings
// of `buffers` are reused from message to message.
void AppendImportHeader(std::string &out, MessageHeadBuffers &buffers, const GatewayConfig &config,
                        const ImportMessage &msg, ImportKind kind, std::string_view attachSubject,
                        JunkReason junk, bool ownOrg, const std::tm &now) {
    // The fields still hold the previous message's values, so each one is set anew below, and the
    // strings are cleared before they are appended to. `out` may be `buffers.text` itself, so that
    // string must not serve as scratch here.
    PackedMessageHeader &h = buffers.fields;
    // Decides the attribute bit and the subject together, so they cannot disagree. News never
    // counts as carrying files, even with hasFiles set.
    bool withFiles = kind != ImportKind::News && msg.hasFiles;
    h.type = kPackedMessageType;
    h.attribute = 0;
    h.cost = 0;
    h.origNode = msg.origin.node;
    h.destNode = msg.destination.node;
    h.origNet = msg.origin.net;
    h.destNet = msg.destination.net;
    if (kind == ImportKind::Mail) h.attribute |= kAttrPrivate;
    if (withFiles) h.attribute |= kAttrFileAttached;
    h.date.clear();
    AppendFidoDate(h.date, msg.date);
    // One setting switches both name fields: 1 puts the e-mail addresses into them, any other
    // value the names.
    bool emailFields = config.HeaderInfoField == 1;
    bool utf8 = msg.fidoUtf8;
    h.toName.clear();
    AppendOneLine(h.toName, FieldText(emailFields ? msg.recipientAddress : msg.recipientName,
                                      kMaxFidoName, utf8));
    h.fromName.clear();
    AppendOneLine(h.fromName,
                  FieldText(emailFields ? msg.senderAddress : msg.senderName, kMaxFidoName, utf8));
    h.subject.clear();
    // File names take the place of the subject, so the part number is not added here, even when
    // the message is split.
    if (withFiles) {
        AppendOneLine(h.subject, FieldText(attachSubject, kMaxFidoSubject, utf8));
    } else {
        AppendOneLine(h.subject, FieldText(msg.subject, kMaxFidoSubject, utf8));
        if (msg.partCount > 1) {
            char part[48];
            // The buffer holds the longest case: two 64-bit numbers of 20 characters, four fixed
            // characters and the NUL make 45 bytes.
            std::snprintf(part, sizeof part, " (%ld/%ld)", msg.partNumber, msg.partCount);
            h.subject += part;
            // The subject was cut before the suffix was added, so the sum is cut again to keep the
            // field within its limit. A subject already at the limit keeps no suffix; the SPLIT
            // line below still carries the numbers.
            h.subject.resize(CharacterCutLength(h.subject, kMaxFidoSubject, utf8));
        }
    }
    // Room for the header fields, their four NULs and the usual kludge lines at once.
    out.reserve(out.size() + kPackedMessageFixedSize + kMaxFidoDate + 2 * kMaxFidoName +
                kMaxFidoSubject + 4 + kKludgeRoom);
    AppendPackedMessageHeader(out, h);

    // Comes before all kludges, because Fidonet tossers expect the AREA line at the very start of
    // the text.
    if (msg.targetArea != kNetmailArea) AppendAreaLine(out, msg.targetArea);
    AppendAddressLines(out, buffers, msg.destination, msg.origin);
    // REPLYADDR and REPLYTO go together: the first gives the reply address, the second the gateway
    // that takes the reply. A routed sender gets neither.
    if (!msg.routedSender) {
        AppendKludge(out, "REPLYADDR ", msg.replyAddress);
        AppendReplyToLine(out, buffers, config.FidoAddr);
    }
    // Part numbers 0 and 1 both count as first. Later parts carry no MSGID or REPLY, since a
    // repeated MSGID can make Fidonet software drop them as duplicates.
    bool firstPart = msg.partNumber <= 1;
    FidoIdOptions ids = GatewayIdOptions(config);
    if (firstPart && !msg.messageId.empty())
        AppendImportIdKludge(out, "MSGID", msg.messageId, msg.fidoMessageId, ids);
    if (firstPart && !msg.replyId.empty())
        AppendImportIdKludge(out, "REPLY", msg.replyId, msg.fidoReplyId, ids);
    AppendKludge(out, "PID: ", GatewayProductName());
    if (msg.partCount > 1) out += FormatSplitKludge(now, msg.origin, msg.partNumber, msg.partCount);
    if (!msg.fidoCharset.empty()) AppendKludge(out, "CHRS: ", msg.fidoCharset);
    auto junkIndex = static_cast<size_t>(junk);
    // The size test keeps a reason without a word from reading past the table.
    if (junk != JunkReason::None && junkIndex < std::size(kJunkWords)) {
        AppendKludge(out, "JUNKMAIL: ", kJunkWords[junkIndex]);
        if (config.JunkAction == JunkActionKind::Junk)
            AppendKludge(out, "JUNKMAIL-TO: ", msg.junkToName);
    }
    // Independent of the junk reason above, so a message can carry two JUNKMAIL lines. Each has
    // its own action setting, and JUNKMAIL-TO appears twice when both are Junk.
    if (ownOrg) {
        AppendKludge(out, "JUNKMAIL: ", "OwnOrg");
        if (config.OwnOrgAction == JunkActionKind::Junk)
            AppendKludge(out, "JUNKMAIL-TO: ", msg.junkToName);
    }
}

// What the trailer of `msg` is made of.
MessageTrailer ImportTrailer(const GatewayConfig &config, const ImportMessage &msg,
                             ImportKind kind) {
    MessageTrailer trailer;
    // No keeps the origin line for every kind, Email drops it for mail only, and any other value
    // drops it everywhere.
    trailer.originLine = config.KillOrigin == KillOriginKind::No ||
                         (config.KillOrigin == KillOriginKind::Email && kind != ImportKind::Mail);
    // The configured text wins, then the message's organization, then the sender's address. It is
    // chosen even when no origin line is wanted.
    trailer.originText = !config.Origin.empty()      ? config.Origin
                         : !msg.organization.empty() ? msg.organization
                                                     : msg.senderAddress;
    // List messages count as echomail here, like news.
    trailer.echomail = kind != ImportKind::Mail;
    trailer.utf8 = msg.fidoUtf8;
    return trailer;
}

// Weekday, day of the year and the daylight flag are left out; two times are equal when date and
// clock agree to the second.
bool SameTime(const std::tm &a, const std::tm &b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
           a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// Whether the trailer kept in `buffers` is the one these values make.
bool SameTrailer(const MessageHeadBuffers &buffers, const MessageTrailer &trailer,
                 const FtnAddress &gateway, const std::tm &now) {
    const MessageTrailer &made = buffers.trailerMade;
    // Everything that varies in the trailer must be compared here. A new field of MessageTrailer
    // that is left out would let a message go out with the previous one's trailer. The origin text
    // is compared through its own copy.
    return !buffers.trailer.empty() && made.originLine == trailer.originLine &&
           made.echomail == trailer.echomail && made.utf8 == trailer.utf8 &&
           buffers.trailerOriginText == trailer.originText && buffers.trailerGateway == gateway &&
           SameTime(buffers.trailerTime, now);
}

// The trailer appended to `out`.
void AppendImportTrailer(std::string &out, const GatewayConfig &config, const ImportMessage &msg,
                         ImportKind kind, const std::tm &now) {
    AppendMessageTrailer(out, config.FidoAddr, GatewayProductName(),
                         ImportTrailer(config, msg, kind), now);
}

}  // namespace

std::string FormatFidoDate(const ImportDate &date) {
    return FormatFidoDate(date.year, date.month, date.day, date.hour, date.minute, date.second);
}

void AppendFidoDate(std::string &out, const ImportDate &date) {
    AppendFidoDate(out, date.year, date.month, date.day, date.hour, date.minute, date.second);
}

std::string FormatMessageHeader(const GatewayConfig &config, const ImportMessage &msg,
                                ImportKind kind, std::string_view attachSubject, JunkReason junk,
                                bool ownOrg, const std::tm &now) {
    MessageHeadBuffers buffers;
    AppendImportHeader(buffers.text, buffers, config, msg, kind, attachSubject, junk,
                       ownOrg, now);
    // A member is not moved implicitly on return, so without the move the text would be copied.
    return std::move(buffers.text);
}

bool WriteMessageHeader(PacketOutput &packet, MessageHeadBuffers &buffers,
                        const GatewayConfig &config, const ImportMessage &msg, ImportKind kind,
                        std::string_view attachSubject, JunkReason junk, bool ownOrg,
                        const std::tm &now) {
    // AppendImportHeader only appends, so without this the previous header would be written again.
    // Clearing normally keeps the storage for reuse.
    buffers.text.clear();
    AppendImportHeader(buffers.text, buffers, config, msg, kind, attachSubject, junk,
                       ownOrg, now);
    packet.Append(buffers.text);
    // The output is buffered, so true does not mean that the header is on the disk; a write error
    // may show only at a later message.
    return !packet.Failed();
}

bool WriteMessageHeader(PacketOutput &packet, const GatewayConfig &config, const ImportMessage &msg,
                        ImportKind kind, std::string_view attachSubject, JunkReason junk,
                        bool ownOrg, const std::tm &now) {
    // Fresh buffers keep nothing between calls, so every line is made anew. For a run of messages,
    // use the overload that takes buffers.
    MessageHeadBuffers buffers;
    return WriteMessageHeader(packet, buffers, config, msg, kind, attachSubject, junk, ownOrg,
                              now);
}

std::string FormatMessageTrailer(const GatewayConfig &config, const ImportMessage &msg,
                                 ImportKind kind, const std::tm &now) {
    std::string out;
    AppendImportTrailer(out, config, msg, kind, now);
    return out;
}

bool WriteMessageTrailer(ImportKind kind, PacketOutput &packet, MessageHeadBuffers &buffers,
                         const GatewayConfig &config, const ImportMessage &msg,
                         const std::tm &now) {
    MessageTrailer trailer = ImportTrailer(config, msg, kind);
    // `now` is part of the comparison, so a kept trailer serves only messages written with the
    // same second; otherwise it is made again and all its inputs are recorded with it.
    if (!SameTrailer(buffers, trailer, config.FidoAddr, now)) {
        buffers.trailer.clear();
        AppendMessageTrailer(buffers.trailer, config.FidoAddr, GatewayProductName(), trailer, now);
        buffers.trailerMade = trailer;
        buffers.trailerOriginText.assign(trailer.originText);
        // The text lives on in trailerOriginText, which SameTrailer compares; nothing may read it
        // from trailerMade.
        buffers.trailerMade.originText = {};
        buffers.trailerGateway = config.FidoAddr;
        buffers.trailerTime = now;
    }
    packet.Append(buffers.trailer);
    return !packet.Failed();
}

bool WriteMessageTrailer(ImportKind kind, PacketOutput &packet, const GatewayConfig &config,
                         const ImportMessage &msg, const std::tm &now) {
    // With empty buffers SameTrailer is false, so the trailer is always made here.
    MessageHeadBuffers buffers;
    return WriteMessageTrailer(kind, packet, buffers, config, msg, now);
}

}  // namespace qv
