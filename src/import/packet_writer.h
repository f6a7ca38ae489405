// packet_writer.h - the import's Fidonet packet writer: the packet header,
// each packed message's header with its kludge lines, the message trailer
// (tear line, origin line, SEEN-BY and PATH or the Via line) and the
// packet's end.  The message text between header and trailer is written by
// the import's text pass.  Values come from the message in work
// (ImportMessage) and the settings; the operations only format them.
//
// Every Write/Close returns false when the stream reported a write error.
// The Format functions give the same bytes as strings.

#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "frame/gateway_config.h"
#include "import/ftn_packet_format.h"
#include "import/import_message.h"

namespace qv {

// A packet being written: its stream and the number of messages the
// caller counted in it.
struct ImportPacket {
    FILE *stream = nullptr;
    long messages = 0;
};

// The header the gateway writes: from FidoAddr to the uplink (the first
// AddrMap entry's address), the local time `now`, PacketPwd.
PacketHeader GatewayPacketHeader(const GatewayConfig &config, const std::tm &now);

// Writes the 58-byte header and sets the packet's message count to 0.
bool WritePacketHeader(ImportPacket &packet, const GatewayConfig &config, const std::tm &now);

// The packed message header and the kludge lines that open the text.
// `attachSubject` replaces the subject of a mail or list message that
// carries decoded files; `now` is the local time for the SPLIT line.
std::string FormatMessageHeader(const GatewayConfig &config, const ImportMessage &msg,
                                ImportKind kind, std::string_view attachSubject, JunkReason junk,
                                bool ownOrg, const std::tm &now);
bool WriteMessageHeader(FILE *packet, const GatewayConfig &config, const ImportMessage &msg,
                        ImportKind kind, std::string_view attachSubject, JunkReason junk,
                        bool ownOrg, const std::tm &now);

// Tear and origin lines (as KillOrigin allows), SEEN-BY and PATH for news
// and list messages or the Via line for mail (local time `now`), then the
// NUL that ends the message text.
std::string FormatMessageTrailer(const GatewayConfig &config, const ImportMessage &msg,
                                 ImportKind kind, const std::tm &now);
bool WriteMessageTrailer(ImportKind kind, FILE *packet, const GatewayConfig &config,
                         const ImportMessage &msg, const std::tm &now);

// Writes the two zero bytes that end a packet and closes the stream (also
// after a write error); the packet no longer has a stream afterwards.
bool ClosePacket(ImportPacket &packet);

// The packed message date field "%02d %-3s %02d  %02d:%02d:%02d", every
// number modulo 100 ('05 Jun 00  09:03:07').
std::string FormatFidoDate(const ImportDate &date);

// The current local time, broken down, for the operations above.
std::tm LocalNow();

}  // namespace qv
