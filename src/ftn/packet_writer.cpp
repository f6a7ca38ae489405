// packet_writer.cpp - packet header, kludges, message trailer and packet
// end as the gateway writes them.

#include "ftn/packet_writer.h"

#include <cstdio>

#include "ftn/ftn_limits.h"
#include "mime/utf8_text.h"

namespace qv {

namespace {

constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Fixed message number of the SPLIT kludge.
constexpr const char *kSplitMessageNumber = "00000";

int Mod100(int v) { return ((v % 100) + 100) % 100; }

}  // namespace

const char *FidoMonthName(int month) {
    return month >= 1 && month <= 12 ? kMonths[month - 1] : kMonths[0];
}

std::string OneLine(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c == '\0' || c == '\r' || c == '\n') c = ' ';
    return out;
}

void AppendKludge(std::string &out, const char *keyword, std::string_view value) {
    out += '\x01';
    out += keyword;
    out += OneLine(value);
    out += '\r';
}

std::tm LocalNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string FormatFidoDate(int year, int month, int day, int hour, int minute, int second) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d %-3s %02d  %02d:%02d:%02d", Mod100(day),
                  FidoMonthName(month), Mod100(year), Mod100(hour), Mod100(minute), Mod100(second));
    return buf;
}

PacketHeader GatewayPacketHeader(const PacketWriterOptions &options, const std::tm &now) {
    PacketHeader h;
    h.origin = options.gateway;
    h.destination = options.uplink;
    h.year = static_cast<uint16_t>(now.tm_year + 1900);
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
    return !packet.Failed();
}

void AppendAreaLine(std::string &out, std::string_view area) {
    out += "AREA:";
    out += OneLine(area);
    out += '\r';
}

void AppendAddressKludges(std::string &out, const FtnAddress &destination,
                          const FtnAddress &origin) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "\x01INTL %hu:%hu/%hu %hu:%hu/%hu\r", destination.zone,
                  destination.net, destination.node, origin.zone, origin.net, origin.node);
    out += buf;
    if (origin.point != 0) {
        std::snprintf(buf, sizeof buf,
                      "\x01"
                      "FMPT %hu\r",
                      origin.point);
        out += buf;
    }
    if (destination.point != 0) {
        std::snprintf(buf, sizeof buf, "\x01TOPT %hu\r", destination.point);
        out += buf;
    }
}

std::string FormatSplitKludge(const std::tm &now, const FtnAddress &origin, long part, long count) {
    char when[64];
    std::snprintf(when, sizeof when, "%02d %-3s %02d %02d:%02d:%02d @%u/%u", now.tm_mday,
                  FidoMonthName(now.tm_mon + 1), Mod100(now.tm_year), now.tm_hour, now.tm_min,
                  now.tm_sec, unsigned{origin.net}, unsigned{origin.node});
    char buf[160];
    std::snprintf(buf, sizeof buf, "\x01SPLIT: %-32s%s %02ld/%02ld +++++++++++\r", when,
                  kSplitMessageNumber, part, count);
    return buf;
}

std::string FormatMessageTrailer(const PacketWriterOptions &options, const MessageTrailer &trailer,
                                 const std::tm &now) {
    std::string out;
    const FtnAddress &gw = options.gateway;
    char buf[160];
    if (trailer.originLine) {
        out += "\r--- ";
        out += options.product;
        out += '\r';
        std::string address = FormatFtn3D(gw);
        size_t room = address.size() < kMaxOriginText ? kMaxOriginText - address.size() : 0;
        out += " * Origin: ";
        out += OneLine(trailer.originText.substr(
            0, CharacterCutLength(trailer.originText, room, trailer.utf8)));
        out += " (";
        out += address;
        out += ")\r";
    }
    if (!trailer.echomail) {
        std::snprintf(buf, sizeof buf, "\x01Via %hu:%hu/%hu @%04d%02d%02d.%02d%02d%02d %s\r",
                      gw.zone, gw.net, gw.node, now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                      now.tm_hour, now.tm_min, now.tm_sec, options.product.c_str());
    } else {
        std::snprintf(buf, sizeof buf, "SEEN-BY: %hu/%hu\r\x01PATH: %hu/%hu\r", gw.net, gw.node,
                      gw.net, gw.node);
    }
    out += buf;
    out += '\0';
    return out;
}

bool ClosePacket(PacketOutput &packet, bool sync) {
    if (!packet.IsOpen()) return false;
    static const char kEnd[2] = {0, 0};
    packet.Append(std::string_view(kEnd, sizeof kEnd));
    return packet.Finish(sync);
}

}  // namespace qv
