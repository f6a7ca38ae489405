// packet_reader.cpp - the packet header check and the message loop.

#include "export/packet_reader.h"

#include "common/limits.h"
#include "export/convert_message.h"
#include "export/export_limits.h"
#include "frame/gateway_log.h"
#include "ftn/packet_format.h"

namespace qv {

namespace {

// Packet-directory mode: the gateway's own address, else the first Route
// with the packet's destination.
bool MatchDestination(ExportContext &ctx, const FtnAddress &destination) {
    // The own address is compared before the Routes, so it wins when a Route names the same node.
    if (destination == ctx.config.FidoAddr) {
        ctx.target = ExportTarget::Own;
        return true;
    }
    for (const RouteEntry &entry : ctx.config.Route) {
        if (entry.node == destination) {
            ctx.target = ExportTarget::Route;
            ctx.SelectRoute(entry);
            return true;
        }
    }
    return false;
}

void PrintPacketLine(ExportContext &ctx, const PacketHeader &h) {
    char origin[32] = "", destination[32] = "";
    // A point shows only when it is not zero: node 5 with point 3 prints as 5.3, with point 0 as
    // 5.
    if (h.origin.point != 0) std::snprintf(origin, sizeof origin, ".%u", unsigned{h.origin.point});
    if (h.destination.point != 0)
        std::snprintf(destination, sizeof destination, ".%u", unsigned{h.destination.point});
    logprintf(ctx.run.log, "Exporting Type 2%s packet from %u:%u/%u%s to %u:%u/%u%s\n",
              h.type2Plus ? "+" : "", unsigned{h.origin.zone}, unsigned{h.origin.net},
              unsigned{h.origin.node}, origin, unsigned{h.destination.zone},
              unsigned{h.destination.net}, unsigned{h.destination.node}, destination);
}

}  // namespace

// Checks the header, settles the target, then converts messages until a zero type or a short read
// ends the loop.
PacketOutcome ExportPacket(ExportContext &ctx, FidoStream &stream, bool useAttachList) {
    PacketOutcome outcome;
    unsigned char bytes[kPacketHeaderSize];
    PacketHeader h;
    if (!DecodePacketHeader(bytes, stream.Read(bytes, sizeof bytes), h)) {
        outcome.invalid = true;
        return outcome;
    }
    if (!h.type2Plus) {
        // The zone and point fields of a plain Type 2 packet are not trusted.
        FtnAddress first = ctx.config.AddrMap.empty() ? FtnAddress{} : ctx.config.AddrMap[0].fido;
        // The zone comes from the first AddrMap entry: with zone 2 there, a header naming 280/5 as
        // origin becomes 2:280/5 with point 0.
        h.origin.zone = first.zone;
        h.origin.point = 0;
        // The target is already Own when the caller knows the packet is the gateway's, so the full
        // own address can fill in the destination.
        if (ctx.target == ExportTarget::Own) {
            h.destination.zone = ctx.config.FidoAddr.zone;
            h.destination.point = ctx.config.FidoAddr.point;
        } else {
            h.destination.zone = first.zone;
            h.destination.point = 0;
        }
    }
    // Runs after the zone and point were replaced, since the comparison covers the whole address.
    // On no match both accepted and invalid stay false, which ExportOpenPacket reports as Refused.
    if (ctx.target == ExportTarget::Unmatched && !MatchDestination(ctx, h.destination))
        return outcome;
    outcome.accepted = true;
    PrintPacketLine(ctx, h);

    FidoMessageInfo info;
    for (;;) {
        unsigned char fixed[kPackedMessageFixedSize];
        PackedMessageHeader m;
        // A short read stops the loop here without telling a plain end of file from a read error;
        // the Failed check after the loop does that.
        if (!DecodePackedMessageFixed(fixed, stream.Read(fixed, sizeof fixed), m)) break;
        // A message type of 0 is the packet's end; what follows is no message.
        if (m.type == 0) break;
        info.fileAttached = (m.attribute & kAttrFileAttached) != 0;
        // Net and node come from the message, zone and point from the packet header.
        info.origin = FtnAddress{h.origin.zone, m.origNet, m.origNode, h.origin.point};
        ReadField(stream, info.date, kReadDateLimit);
        ReadField(stream, info.toName, kReadTextFieldLimit);
        ReadField(stream, info.fromName, kReadTextFieldLimit);
        ReadField(stream, info.subject, kReadTextFieldLimit);
        // The stream now stands behind the subject. The next round reads a message header from
        // wherever ConvertMessage leaves it.
        if (ConvertMessage(ctx, stream, info, useAttachList) == ConvertResult::Failed)
            outcome.failed++;
    }
    // A read error counts as one more failure, so two unwritten messages and a broken read give 3,
    // and the packet is kept.
    if (stream.Failed()) outcome.failed++;
    return outcome;
}

}  // namespace qv
