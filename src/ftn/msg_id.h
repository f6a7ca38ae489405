// msg_id.h - mapping message identifiers between Fidonet (the MSGID and
// REPLY kludges: an origin and a 32-bit serial) and the Internet
// (Message-ID, In-Reply-To, References), so that replies thread across the
// gateway.  An identifier that the gateway made from a MSGID is recognised
// on import and turned back into exactly that MSGID.  Nothing here prints.

#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "ftn/fido_domain.h"
#include "ftn/ftn_address.h"

namespace qv {

// What the identifier mapping needs of the gateway's settings.
struct FidoIdOptions {
    std::span<const FidoDomainEntry> domains;  // FidoDomain
    FtnAddress gateway;                        // FidoAddr
    bool strict = false;                       // StrictFidoMsgID
};

// One MSGID or REPLY.  Before parsing, the caller sets `address` to the
// message origin (MSGID) or to 0:0/0.0 (REPLY).
struct MsgIdInfo {
    FtnAddress address;
    uint32_t serial = 0;
    std::string text;  // Internet identifier, at most kMaxText; empty for an address
};

// Parses the kludge value after "MSGID:" or "REPLY:".  The origin part (up
// to the first blank) is an Internet identifier when it holds an at sign
// and neither ":" nor "/"; otherwise "zone:net/node.point", where parts
// that are missing keep the values `info.address` already has.  The serial
// part (after the blank; the whole value when there is none) is read as
// hexadecimal, or, when it holds no number, is the CRC-32 of its text.
void ParseMsgIdKludge(std::string_view value, MsgIdInfo &info);

// The Internet identifier with its angle brackets, without line end: the
// text when there is one, else "<serial@domain>" with the serial in decimal
// and the domain of the address's zone (the domain form "p.f.n.z." under a
// "#" domain, else the configured host).  Line ends and other control
// characters of the text are left out, so a Fidonet kludge can never add
// header lines to an Internet message.
std::string FormatMessageId(std::string_view text, uint32_t serial, const FtnAddress &address,
                            const FidoIdOptions &options);

// Writes FormatMessageId and "\n"; used after "Message-ID: ",
// "In-Reply-To: " and "References: ".  False on a write error.
bool WriteMessageId(FILE *out, std::string_view text, uint32_t serial, const FtnAddress &address,
                    const FidoIdOptions &options);

// Recognises an identifier that the gateway made from a Fidonet MSGID.
// `id` is the identifier without angle brackets.  True when its local part
// is a decimal serial of at most 32 bits, its host ends in a gateway
// domain, and the labels after the at sign give the address ("p" point,
// optional; "f" node, "n" net, "z" zone, each followed by a ".").
bool GatewayIdToFido(std::string_view id, const FidoIdOptions &options, FtnAddress &address,
                     uint32_t &serial);

// The Fidonet form of an Internet identifier as the import keeps it.
struct FidoIdForm {
    bool recognised = false;  // a gateway identifier (GatewayIdToFido)
    FtnAddress address;
    uint32_t serial = 0;
};
FidoIdForm FidoIdFormOf(std::string_view id, const FidoIdOptions &options);

// The import's kludge line (0x01, text, CR) for an Internet identifier
// `id` (without angle brackets), keyword "MSGID" or "REPLY".  A recognised
// gateway identifier gives back its address and serial; any other has the
// CRC-32 of its text as serial and is written with the gateway's address
// when `options.strict` (StrictFidoMsgID) is on, else as "<id>".  Control characters of the
// text are left out so the line stays one kludge line.
std::string FormatImportIdKludge(std::string_view keyword, std::string_view id,
                                 const FidoIdForm &form, const FidoIdOptions &options);
// The same appended to `out`.
void AppendImportIdKludge(std::string &out, std::string_view keyword, std::string_view id,
                          const FidoIdForm &form, const FidoIdOptions &options);

}  // namespace qv
