// packet_writer.cpp - packet header, message header with kludges, trailer
// and packet end as the import writes them.

#include "import/packet_writer.h"

#include "common/limits.h"
#include "frame/product_name.h"

namespace qv {

namespace {

constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Indexed by the numeric value of JunkReason, so the words must stay in the order of its values.
constexpr const char *kJunkWords[] = {"no junk", "from",    "subject", "body",
                                      "group",   "from=to", "imp/exp"};
constexpr const char *kNetmailArea = "NETMAIL";
constexpr const char *kReplyToName = "UUCP";
// Fixed message number of the SPLIT kludge.
constexpr const char *kSplitMessageNumber = "00000";

// The second step brings negative numbers into 0 to 99: -1 % 100 is -1, plus 100 is 99. Each date
// field thus stays two digits wide.
int Mod100(int v) { return ((v % 100) + 100) % 100; }

// A month outside 1 to 12, such as 0 from an unset date, gives "Jan" rather than an index outside
// the table.
const char *MonthName(int month1to12) {
    return month1to12 >= 1 && month1to12 <= 12 ? kMonths[month1to12 - 1] : kMonths[0];
}

// A value for a packed header field or a kludge line: a NUL would end the
// field early and a CR or LF would start a line of its own, so each
// becomes a blank.
std::string OneLine(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c == '\0' || c == '\r' || c == '\n') c = ' ';
    return out;
}

// The keyword is written as given, so it must bring its own colon and blank; only the value is
// cleaned.
void AppendKludge(std::string &out, const char *keyword, std::string_view value) {
    out += '\x01';
    out += keyword;
    out += OneLine(value);
    out += '\r';
}

// Without an AddrMap entry a default address is used, so front() is never called on an empty list.
FtnAddress Uplink(const GatewayConfig &config) {
    return config.AddrMap.empty() ? FtnAddress{} : config.AddrMap.front().fido;
}

// A missing stream and a short write both count as failure. Bytes still buffered by stdio can fail
// later, which shows in ClosePacket.
bool WriteAll(FILE *stream, const std::string &bytes) {
    return stream && std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

}  // namespace

std::tm LocalNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// With every number reduced to two digits the result has 19 characters, so the buffer can't
// overflow; the year 2000 becomes "00".
std::string FormatFidoDate(const ImportDate &date) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d %-3s %02d  %02d:%02d:%02d", Mod100(date.day),
                  MonthName(date.month), Mod100(date.year), Mod100(date.hour), Mod100(date.minute),
                  Mod100(date.second));
    return buf;
}

PacketHeader GatewayPacketHeader(const GatewayConfig &config, const std::tm &now) {
    PacketHeader h;
    h.origin = config.FidoAddr;
    h.destination = Uplink(config);
    h.year = static_cast<uint16_t>(now.tm_year + 1900);
    // The packet header takes the month zero-based, as std::tm holds it: June is 5. The text dates
    // go through MonthName, which counts from 1.
    h.month = static_cast<uint16_t>(now.tm_mon);
    h.day = static_cast<uint16_t>(now.tm_mday);
    h.hour = static_cast<uint16_t>(now.tm_hour);
    h.minute = static_cast<uint16_t>(now.tm_min);
    h.second = static_cast<uint16_t>(now.tm_sec);
    h.password = config.PacketPwd.substr(0, kPacketPasswordWidth);
    return h;
}

bool WritePacketHeader(ImportPacket &packet, const GatewayConfig &config, const std::tm &now) {
    packet.messages = 0;
    return WriteAll(packet.stream, EncodePacketHeader(GatewayPacketHeader(config, now)));
}

std::string FormatMessageHeader(const GatewayConfig &config, const ImportMessage &msg,
                                ImportKind kind, std::string_view attachSubject, JunkReason junk,
                                bool ownOrg, const std::tm &now) {
    // News keeps its own subject and gets no file attribute, even when files were decoded from it.
    bool withFiles = kind != ImportKind::News && msg.hasFiles;
    PackedMessageHeader h;
    h.origNode = msg.origin.node;
    h.destNode = msg.destination.node;
    h.origNet = msg.origin.net;
    h.destNet = msg.destination.net;
    if (kind == ImportKind::Mail) h.attribute |= kAttrPrivate;
    if (withFiles) h.attribute |= kAttrFileAttached;
    h.date = FormatFidoDate(msg.date);
    bool emailFields = config.HeaderInfoField == 1;
    h.toName = OneLine(emailFields ? msg.recipientAddress : msg.recipientName);
    h.fromName = OneLine(emailFields ? msg.senderAddress : msg.senderName);
    if (withFiles) {
        h.subject = OneLine(attachSubject.substr(0, kMaxFidoSubject));
    } else {
        h.subject = OneLine(std::string_view(msg.subject).substr(0, kMaxFidoSubject));
        // The part number can push the subject past the limit, hence the second cut. With " (2/3)"
        // added to a subject three characters short of kMaxFidoSubject, only " (2" remains.
        if (msg.partCount > 1) {
            char part[48];
            std::snprintf(part, sizeof part, " (%ld/%ld)", msg.partNumber, msg.partCount);
            h.subject = (h.subject + part).substr(0, kMaxFidoSubject);
        }
    }
    std::string out = EncodePackedMessageHeader(h);

    char buf[160];
    // The AREA line has to open the text, ahead of the kludges; netmail goes without one.
    if (msg.targetArea != kNetmailArea) {
        out += "AREA:";
        out += OneLine(msg.targetArea);
        out += '\r';
    }
    // INTL names the destination first and carries no points, so these follow as FMPT and TOPT.
    // From 2:240/10.4 to 2:280/5 gives "INTL 2:280/5 2:240/10" and "FMPT 4".
    std::snprintf(buf, sizeof buf, "\x01INTL %hu:%hu/%hu %hu:%hu/%hu\r", msg.destination.zone,
                  msg.destination.net, msg.destination.node, msg.origin.zone, msg.origin.net,
                  msg.origin.node);
    out += buf;
    if (msg.origin.point != 0) {
        // The literal is split because F is a hex digit: written in one piece, the escape would
        // read as \x01F and swallow the keyword's first letter.
        std::snprintf(buf, sizeof buf,
                      "\x01"
                      "FMPT %hu\r",
                      msg.origin.point);
        out += buf;
    }
    if (msg.destination.point != 0) {
        std::snprintf(buf, sizeof buf, "\x01TOPT %hu\r", msg.destination.point);
        out += buf;
    }
    if (!msg.routedSender) {
        AppendKludge(out, "REPLYADDR ", msg.replyAddress);
        AppendKludge(out, "REPLYTO ", FormatFtn4D(config.FidoAddr) + " " + kReplyToName);
    }
    // Later parts of a split message carry neither MSGID nor REPLY, so one id doesn't appear on
    // several messages. A part number of 0 counts as the first part.
    bool firstPart = msg.partNumber <= 1;
    if (firstPart && !msg.messageId.empty())
        out += FormatImportIdKludge("MSGID", msg.messageId, msg.fidoMessageId, config);
    if (firstPart && !msg.replyId.empty())
        out += FormatImportIdKludge("REPLY", msg.replyId, msg.fidoReplyId, config);
    AppendKludge(out, "PID: ", GatewayProductName());
    if (msg.partCount > 1) {
        char when[64];
        // tm_year counts from 1900, so 2000 arrives as 100 and Mod100 gives "00"; tm_mon needs 1
        // added for MonthName.
        std::snprintf(when, sizeof when, "%02d %-3s %02d %02d:%02d:%02d @%u/%u", now.tm_mday,
                      MonthName(now.tm_mon + 1), Mod100(now.tm_year), now.tm_hour, now.tm_min,
                      now.tm_sec, unsigned{msg.origin.net}, unsigned{msg.origin.node});
        std::snprintf(buf, sizeof buf, "\x01SPLIT: %-32s%s %02ld/%02ld +++++++++++\r", when,
                      kSplitMessageNumber, msg.partNumber, msg.partCount);
        out += buf;
    }
    if (!msg.fidoCharset.empty()) AppendKludge(out, "CHRS: ", msg.fidoCharset);
    auto junkIndex = static_cast<size_t>(junk);
    // The bounds check leaves the kludge out for a reason that has no word in the table.
    if (junk != JunkReason::None && junkIndex < std::size(kJunkWords)) {
        AppendKludge(out, "JUNKMAIL: ", kJunkWords[junkIndex]);
        // Only the Junk action fills junkToName (see ApplyAction), so the line is written under
        // that setting alone.
        if (config.JunkAction == JunkActionKind::Junk)
            AppendKludge(out, "JUNKMAIL-TO: ", msg.junkToName);
    }
    // CheckOwnOrgAndJunk clears the junk reason of an own-organisation message, so with its
    // results only one of the two JUNKMAIL lines appears.
    if (ownOrg) {
        AppendKludge(out, "JUNKMAIL: ", "OwnOrg");
        if (config.OwnOrgAction == JunkActionKind::Junk)
            AppendKludge(out, "JUNKMAIL-TO: ", msg.junkToName);
    }
    return out;
}

bool WriteMessageHeader(FILE *packet, const GatewayConfig &config, const ImportMessage &msg,
                        ImportKind kind, std::string_view attachSubject, JunkReason junk,
                        bool ownOrg, const std::tm &now) {
    return WriteAll(packet,
                    FormatMessageHeader(config, msg, kind, attachSubject, junk, ownOrg, now));
}

std::string FormatMessageTrailer(const GatewayConfig &config, const ImportMessage &msg,
                                 ImportKind kind, const std::tm &now) {
    std::string out;
    const FtnAddress &gw = config.FidoAddr;
    char buf[160];
    // No writes the tear and origin lines for every kind, Email for all but mail, and any other
    // setting for none.
    bool origin = config.KillOrigin == KillOriginKind::No ||
                  (config.KillOrigin == KillOriginKind::Email && kind != ImportKind::Mail);
    if (origin) {
        // The leading CR ends a text line that may still be open, so the tear line starts on its
        // own.
        out += "\r--- ";
        out += GatewayProductName();
        out += '\r';
        std::string address = FormatFtn3D(gw);
        // The first that isn't empty wins: the Origin setting, the message's organization, then
        // the sender address.
        const std::string &text = !config.Origin.empty()      ? config.Origin
                                  : !msg.organization.empty() ? msg.organization
                                                              : msg.senderAddress;
        // Text and address share kMaxOriginText, so a 10-character address leaves 10 fewer for the
        // text. The comparison keeps the unsigned subtraction from wrapping when the address alone
        // fills the limit.
        size_t room = address.size() < kMaxOriginText ? kMaxOriginText - address.size() : 0;
        out += " * Origin: ";
        out += OneLine(std::string_view(text).substr(0, room));
        out += " (";
        out += address;
        out += ")\r";
    }
    if (kind == ImportKind::Mail) {
        std::snprintf(buf, sizeof buf, "\x01Via %hu:%hu/%hu @%04d%02d%02d.%02d%02d%02d %s\r",
                      gw.zone, gw.net, gw.node, now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                      now.tm_hour, now.tm_min, now.tm_sec, GatewayProductName().c_str());
    } else {
        std::snprintf(buf, sizeof buf, "SEEN-BY: %hu/%hu\r\x01PATH: %hu/%hu\r", gw.net, gw.node,
                      gw.net, gw.node);
    }
    out += buf;
    // Appended as a character, the NUL counts in the string's size, and WriteAll writes by size.
    // Passing the result on as a C string would lose it.
    out += '\0';
    return out;
}

bool WriteMessageTrailer(ImportKind kind, FILE *packet, const GatewayConfig &config,
                         const ImportMessage &msg, const std::tm &now) {
    return WriteAll(packet, FormatMessageTrailer(config, msg, kind, now));
}

bool ClosePacket(ImportPacket &packet) {
    // A second call returns false here instead of closing the same stream twice.
    if (!packet.stream) return false;
    static const char kEnd[2] = {0, 0};
    bool ok = std::fwrite(kEnd, 1, sizeof kEnd, packet.stream) == sizeof kEnd;
    // fclose flushes what is still buffered, so it can report a failure that fwrite didn't. The
    // stream is unusable even then, which is why the pointer is cleared in either case.
    if (std::fclose(packet.stream) != 0) ok = false;
    packet.stream = nullptr;
    return ok;
}

}  // namespace qv
