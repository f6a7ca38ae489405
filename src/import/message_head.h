// message_head.h - what the import writes around the text of each packed
// message: the packed message header with its kludge lines, and the
// trailer (tear line, origin line, SEEN-BY and PATH or the Via line).
// Values come from the message in work (ImportMessage) and the settings;
// the Fidonet packet writer formats them.
//
// Every Write returns false once the packet's output has failed.  The
// Format functions give the same bytes as strings.  Nothing here prints.

#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "frame/gateway_config.h"
#include "frame/import_message.h"
#include "ftn/packet_format.h"
#include "ftn/packet_writer.h"

namespace qv {

// What the header and trailer writers reuse from message to message, so
// that writing them takes no allocation once the strings have grown.
struct MessageHeadBuffers {
    PackedMessageHeader fields;
    std::string text;
    // The address kludges (INTL, FMPT, TOPT) of the addresses below and
    // the REPLYTO line of the gateway below, kept as last made: the
    // messages of a run mostly carry the same.  Empty until made.
    std::string addressKludges;
    FtnAddress kludgeDestination, kludgeOrigin;
    std::string replyToLine;
    FtnAddress replyToGateway;
    // The trailer written last and what it was made of: the messages of a
    // run mostly end alike, and a trailer equal to the last is not made
    // again.  Empty until one is written.
    std::string trailer;
    MessageTrailer trailerMade;
    std::string trailerOriginText;  // what trailerMade.originText was
    FtnAddress trailerGateway;
    std::tm trailerTime{};
};

// The packed message header and the kludge lines that open the text.
// `attachSubject` replaces the subject of a mail or list message that
// carries decoded files; `now` is the local time for the SPLIT line.
std::string FormatMessageHeader(const GatewayConfig &config, const ImportMessage &msg,
                                ImportKind kind, std::string_view attachSubject, JunkReason junk,
                                bool ownOrg, const std::tm &now);
bool WriteMessageHeader(PacketOutput &packet, MessageHeadBuffers &buffers,
                        const GatewayConfig &config, const ImportMessage &msg, ImportKind kind,
                        std::string_view attachSubject, JunkReason junk, bool ownOrg,
                        const std::tm &now);
bool WriteMessageHeader(PacketOutput &packet, const GatewayConfig &config, const ImportMessage &msg,
                        ImportKind kind, std::string_view attachSubject, JunkReason junk,
                        bool ownOrg, const std::tm &now);

// Tear and origin lines (as KillOrigin allows), SEEN-BY and PATH for news
// and list messages or the Via line for mail (local time `now`), then the
// NUL that ends the message text.
std::string FormatMessageTrailer(const GatewayConfig &config, const ImportMessage &msg,
                                 ImportKind kind, const std::tm &now);
bool WriteMessageTrailer(ImportKind kind, PacketOutput &packet, MessageHeadBuffers &buffers,
                         const GatewayConfig &config, const ImportMessage &msg,
                         const std::tm &now);
bool WriteMessageTrailer(ImportKind kind, PacketOutput &packet, const GatewayConfig &config,
                         const ImportMessage &msg, const std::tm &now);

// The packed message date field of the message's Date header.
std::string FormatFidoDate(const ImportDate &date);
void AppendFidoDate(std::string &out, const ImportDate &date);

}  // namespace qv
