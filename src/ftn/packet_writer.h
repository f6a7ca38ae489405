// packet_writer.h - writing Fidonet mail packets: the packet header, the
// pieces of a packed message's header and trailer (kludge lines, the
// address kludges, the SPLIT kludge, tear line, origin line, SEEN-BY and
// PATH or the Via line) and the packet's end.  Import writes its packets
// with it and export its file-attach announcements.  Values come from the
// caller; the operations only format them.
//
// Everything is written into the packet's PacketOutput; Write/Close return
// false once the output has failed.  Nothing here prints.

#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "ftn/ftn_address.h"
#include "ftn/packet_format.h"
#include "ftn/packet_output.h"

namespace qv {

// What a packet writer needs of the gateway's settings.
struct PacketWriterOptions {
    FtnAddress gateway;    // FidoAddr: packet origin, Via, SEEN-BY, PATH, origin line
    FtnAddress uplink;     // packet destination
    std::string password;  // PacketPwd (at most 8 characters are written)
    std::string product;   // PID kludge, tear line and Via line
};

// The header the gateway writes: from the gateway to the uplink, the
// local time `now`, the packet password.
PacketHeader GatewayPacketHeader(const PacketWriterOptions &options, const std::tm &now);

// Writes the 58-byte header.
bool WritePacketHeader(PacketOutput &packet, const PacketWriterOptions &options,
                       const std::tm &now);

// Writes the two zero bytes that end a packet and hands its descriptor over
// to `fd` for a sync and close elsewhere; false when a write failed (the
// descriptor is then closed).
bool EndPacket(PacketOutput &packet, UniqueFd &fd);

// A value for a packed header field or a kludge line: a NUL would end the
// field early and a CR or LF would start a line of its own, so each
// becomes a blank.
std::string OneLine(std::string_view text);
// Appends `text` made OneLine.
void AppendOneLine(std::string &out, std::string_view text);

// Appends the kludge line 0x01 + keyword + value + CR (value made OneLine).
void AppendKludge(std::string &out, const char *keyword, std::string_view value);

// Appends "AREA:<area>" CR (an echomail message), the INTL kludge and the
// FMPT and TOPT kludges of the points that are not 0.
void AppendAreaLine(std::string &out, std::string_view area);
void AppendAddressKludges(std::string &out, const FtnAddress &destination,
                          const FtnAddress &origin);

// The SPLIT kludge of part `part` of `count`, made at local time `now` by
// the node `origin`.
std::string FormatSplitKludge(const std::tm &now, const FtnAddress &origin, long part, long count);

// What ends a packed message's text.
struct MessageTrailer {
    bool originLine = true;       // tear line and origin line
    std::string_view originText;  // cut so that the origin line stays within 79 characters
    bool echomail = false;        // SEEN-BY and PATH; else the Via line of netmail
    bool utf8 = false;            // the origin text is cut on a UTF-8 character boundary
};

// The trailer of a packed message, then the NUL that ends its text.
std::string FormatMessageTrailer(const PacketWriterOptions &options, const MessageTrailer &trailer,
                                 const std::tm &now);
// The same appended to `out`, for the gateway `gateway` and the product
// name `product` (PacketWriterOptions::gateway and ::product).
void AppendMessageTrailer(std::string &out, const FtnAddress &gateway, std::string_view product,
                          const MessageTrailer &trailer, const std::tm &now);

// The packed message date field "%02d %-3s %02d  %02d:%02d:%02d", every
// number modulo 100 ('05 Jun 00  09:03:07'); month 1 to 12.
std::string FormatFidoDate(int year, int month, int day, int hour, int minute, int second);
// The same appended to `out`.
void AppendFidoDate(std::string &out, int year, int month, int day, int hour, int minute,
                    int second);
// Month abbreviation of month 1 to 12 ("Jan" for any other value).
const char *FidoMonthName(int month);

// The current local time, broken down, for the operations above.
std::tm LocalNow();

}  // namespace qv
