// packet_reader.h - ExportPacket: reads a Fidonet packet (Type 2 or 2+) as
// a stream, message by message, and hands each message to ConvertMessage.
// A packet of any size is never held whole: only the message at hand is
// read, a buffer at a time.
//
// Prints "Exporting Type 2%s packet from ... to ..." for an accepted
// packet.  In packet-directory mode (ExportTarget Unmatched) a packet is
// accepted only when it is addressed to the gateway or to a Route.

#pragma once

#include "export/export_context.h"
#include "export/fido_stream.h"

namespace qv {

struct PacketOutcome {
    bool accepted = false;  // the header was valid and the packet for us
    bool invalid = false;   // the header was short or not a packet's
    long failed = 0;        // messages that could not be written: keep the packet
};

// The stream stands at the packet's start.  `useAttachList` is passed on
// to ConvertMessage.
PacketOutcome ExportPacket(ExportContext &ctx, FidoStream &stream, bool useAttachList);

}  // namespace qv
