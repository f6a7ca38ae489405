// outbound_scan.h - ScanOutbound: everything queued in a Binkley-style
// outbound for one address (the gateway's own, or a Route's): for each
// flavour in order (normal, crash, direct, and hold with ExportAllMail)
// the packet (*.?UT) and the flow file (*.?LO) with the packets and files
// it lists.  Files a flow file lists that no message attached are sent by
// a generated attach-announcement message.
//
// While it works on a node it holds the node's busy flag; a node whose
// flag another program holds is passed over with "! %s is busy ...".
// A flow file keeps every entry that was not handled (an unreadable or
// not regular file, a packet whose messages could not be written, lines
// past the 2048th); an entry whose file is gone is dropped with a "! "
// line.  Sources go only once their messages are announced (SourceLedger).

#pragma once

#include <string>
#include <string_view>

#include "export/export_context.h"
#include "ftn/ftn_address.h"

namespace qv {

// The folder of `address` in the outbound and the base name of its files:
// the zone folder ("<outbound>.%03X/") outside BaseZone, the point folder
// ("%04X%04X.PNT/") for a point; the base name "%04X%04X" or "%08X".
// Folder names are given as written by the layout; the scan looks them up
// without regard to case.
struct OutboundPlace {
    std::string zoneDir;    // OutboundDir or its zone folder
    std::string pointDir;   // the point folder's name (without separator), empty for a node
    std::string baseName;
};
OutboundPlace OutboundPlaceOf(const std::string &outboundDir, uint16_t baseZone,
                              const FtnAddress &address);

void ScanOutbound(ExportContext &ctx, const FtnAddress &address, std::string_view email);

}  // namespace qv
