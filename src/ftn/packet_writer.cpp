// packet_writer.cpp - packet header, kludges, message trailer and packet
// end as the gateway writes them.

#include "ftn/packet_writer.h"

#include <cstdio>
#include <cstring>

#include "common/byte_scan.h"
#include "common/number_text.h"
#include "ftn/ftn_limits.h"
#include "mime/utf8_text.h"

namespace qv {

namespace {

// Formats the text around a message body and the start and end of a packet. Most operations append
// to a string the caller owns, so a message can be built piece by piece: address or area lines,
// kludges, text, then the trailer with its closing NUL. WritePacketHeader has to come before the
// messages and EndPacket after them, both through the same PacketOutput. Times are passed in as a
// broken-down `now`, so one reading of the clock can serve several pieces.
constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Fixed message number of the SPLIT kludge.
constexpr const char *kSplitMessageNumber = "00000";

// The remainder of a negative number is negative in C++, hence the second step: -1 gives 99, 2005
// gives 5, 100 gives 0. The result always fits two digits.
int Mod100(int v) { return ((v % 100) + 100) % 100; }

}  // namespace

const char *FidoMonthName(int month) {
    return month >= 1 && month <= 12 ? kMonths[month - 1] : kMonths[0];
}

// Copies first and then blanks the bytes in place, so the length stays that of `text` and what
// `out` held before is not touched.
void AppendOneLine(std::string &out, std::string_view text) {
    size_t from = out.size();
    out += text;
    // Most values hold no line end at all: found sixteen bytes at a time.
    char *p = out.data() + from;
    size_t n = text.size();
    // Each search returns an offset from where it starts, so the step adds 1 for the byte just
    // replaced. For "a", CR, LF, "b" the index goes 1, 2, 4 and the loop ends.
    for (size_t i = FindCrLfOrNul(p, n); i < n; i += 1 + FindCrLfOrNul(p + i + 1, n - i - 1))
        p[i] = ' ';
}

std::string OneLine(std::string_view text) {
    std::string out;
    AppendOneLine(out, text);
    return out;
}

// Nothing is put between keyword and value, so the keyword must bring its own separator. Only the
// value is cleaned of line ends.
void AppendKludge(std::string &out, const char *keyword, std::string_view value) {
    out += '\x01';
    out += keyword;
    AppendOneLine(out, value);
    out += '\r';
}

std::tm LocalNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string FormatFidoDate(int year, int month, int day, int hour, int minute, int second) {
    std::string out;
    out.reserve(kMaxFidoDate);
    AppendFidoDate(out, year, month, day, hour, minute, second);
    return out;
}

void AppendFidoDate(std::string &out, int year, int month, int day, int hour, int minute,
                    int second) {
    // Every number is two digits after Mod100, every month name three
    // letters: the field is made in place and appended at once.
    auto twoDigits = [](char *to, int value) {
        to[0] = static_cast<char>('0' + value / 10);
        to[1] = static_cast<char>('0' + value % 10);
    };
    char field[] = "dd Mon yy  hh:mm:ss";
    static_assert(sizeof field - 1 == kMaxFidoDate);
    twoDigits(field, Mod100(day));
    // Copies the three letters without their NUL, which would otherwise overwrite the blank before
    // the year.
    std::memcpy(field + 3, FidoMonthName(month), 3);
    twoDigits(field + 7, Mod100(year));
    twoDigits(field + 11, Mod100(hour));
    twoDigits(field + 14, Mod100(minute));
    twoDigits(field + 17, Mod100(second));
    out.append(field, sizeof field - 1);
}

PacketHeader GatewayPacketHeader(const PacketWriterOptions &options, const std::tm &now) {
    PacketHeader h;
    h.origin = options.gateway;
    h.destination = options.uplink;
    h.year = static_cast<uint16_t>(now.tm_year + 1900);
    // The packet header counts months from 0, as std::tm does; FidoMonthName and the date field
    // count from 1.
    h.month = static_cast<uint16_t>(now.tm_mon);
    h.day = static_cast<uint16_t>(now.tm_mday);
    h.hour = static_cast<uint16_t>(now.tm_hour);
    h.minute = static_cast<uint16_t>(now.tm_min);
    h.second = static_cast<uint16_t>(now.tm_sec);
    h.password = options.password.substr(0, kPacketPasswordWidth);
    return h;
}

bool WritePacketHeader(PacketOutput &packet, const PacketWriterOptions &options,
                       const std::tm &now) {
    packet.Append(EncodePacketHeader(GatewayPacketHeader(options, now)));
    // Append returns nothing, so the sticky error is asked instead. True may still mean that the
    // header is only buffered.
    return !packet.Failed();
}

void AppendAreaLine(std::string &out, std::string_view area) {
    out += "AREA:";
    AppendOneLine(out, area);
    out += '\r';
}

void AppendAddressKludges(std::string &out, const FtnAddress &destination,
                          const FtnAddress &origin) {
    // The destination comes before the origin. This line holds no points, so those that are not 0
    // follow in lines of their own.
    out += "\x01INTL ";
    AppendZoneNetNode(out, destination);
    out += ' ';
    AppendZoneNetNode(out, origin);
    out += '\r';
    if (origin.point != 0) {
        // The literal is split because F is a hex digit: written in one piece, the escape would
        // swallow it and yield 0x1F.
        out += "\x01" "FMPT ";
        AppendDecimal(out, origin.point);
        out += '\r';
    }
    if (destination.point != 0) {
        out += "\x01TOPT ";
        AppendDecimal(out, destination.point);
        out += '\r';
    }
}

std::string FormatSplitKludge(const std::tm &now, const FtnAddress &origin, long part, long count) {
    char when[64];
    std::snprintf(when, sizeof when, "%02d %-3s %02d %02d:%02d:%02d @%u/%u", now.tm_mday,
                  FidoMonthName(now.tm_mon + 1), Mod100(now.tm_year), now.tm_hour, now.tm_min,
                  now.tm_sec, unsigned{origin.net}, unsigned{origin.node});
    char buf[160];
    // The stamp is padded to 32 columns so that the message number starts at a fixed place: "05
    // Jun 00 09:03:07 @5020/1042" has 29 characters and gets three blanks.
    std::snprintf(buf, sizeof buf, "\x01SPLIT: %-32s%s %02ld/%02ld +++++++++++\r", when,
                  kSplitMessageNumber, part, count);
    return buf;
}

void AppendMessageTrailer(std::string &out, const FtnAddress &gateway, std::string_view product,
                          const MessageTrailer &trailer, const std::tm &now) {
    // Room for the lines below at once: tear line, origin line, Via line.
    constexpr size_t kLinesRoom = 3 * 32 + kMaxOriginText;
    out.reserve(out.size() + kLinesRoom + 2 * product.size());
    if (trailer.originLine) {
        out += "\r--- ";
        out += product;
        out += '\r';
        std::string address = FormatFtn3D(gateway);
        // Address and text share one limit. The test keeps the unsigned subtraction from wrapping
        // when the address alone fills it.
        size_t room = address.size() < kMaxOriginText ? kMaxOriginText - address.size() : 0;
        out += " * Origin: ";
        AppendOneLine(out, trailer.originText.substr(
                               0, CharacterCutLength(trailer.originText, room, trailer.utf8)));
        out += " (";
        out += address;
        out += ")\r";
    }
    if (!trailer.echomail) {
        out += "\x01Via ";
        AppendZoneNetNode(out, gateway);
        out += " @";
        // Gives a stamp such as 20000605.090307; std::tm counts years from 1900 and months from 0.
        AppendZeroPadded(out, now.tm_year + 1900L, 4);
        AppendZeroPadded(out, now.tm_mon + 1L, 2);
        AppendZeroPadded(out, now.tm_mday, 2);
        out += '.';
        AppendZeroPadded(out, now.tm_hour, 2);
        AppendZeroPadded(out, now.tm_min, 2);
        AppendZeroPadded(out, now.tm_sec, 2);
        out += ' ';
        // The product goes in as a C string would.
        out += product.substr(0, product.find('\0'));
        out += '\r';
    } else {
        // Both lines name only the gateway, as net/node without zone or point; PATH alone is a
        // kludge with a leading 0x01.
        for (const char *label : {"SEEN-BY: ", "\x01PATH: "}) {
            out += label;
            AppendDecimal(out, gateway.net);
            out += '/';
            AppendDecimal(out, gateway.node);
            out += '\r';
        }
    }
    // Must be the character: appending the literal "\0" as a C string would add nothing.
    out += '\0';
}

std::string FormatMessageTrailer(const PacketWriterOptions &options, const MessageTrailer &trailer,
                                 const std::tm &now) {
    std::string out;
    AppendMessageTrailer(out, options.gateway, options.product, trailer, now);
    return out;
}

bool EndPacket(PacketOutput &packet, UniqueFd &fd) {
    // Tested first, so that a packet never started gets no end bytes into its buffer and `fd` is
    // left alone.
    if (!packet.IsOpen()) return false;
    static const char kEnd[2] = {0, 0};
    // The length is given explicitly, since a view made from a C string would stop at the first
    // zero.
    packet.Append(std::string_view(kEnd, sizeof kEnd));
    return packet.Detach(fd);
}

}  // namespace qv
