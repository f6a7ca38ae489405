// packet_directory_scan.h - ScanPacketDirectory: every packet (*.PKT, case
// ignored) of the directory given with "/pkt=" that is addressed to the
// gateway or to a Route; such a packet goes once its messages are
// announced.  Packets for other nodes, unreadable ones and those that are
// not packets stay where they are.

#pragma once

#include "export/export_context.h"

namespace qv {

void ScanPacketDirectory(ExportContext &ctx);

}  // namespace qv
