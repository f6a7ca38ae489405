// header_scan.h - the header scan of an exported message: the kludges at
// the start of the text (INTL, FMPT, TOPT, FLAGS, MSGID, REPLY, CHRS), the
// echomail AREA line, and the address lines a Fidonet user writes to the
// gateway (To:, Copy:, BCopy:, From:, XPost:).  It ends at the first line
// of the body and leaves the stream there.  Nothing here prints.

#pragma once

#include <cstdint>

#include "export/export_message.h"
#include "export/fido_stream.h"

namespace qv {

struct HeaderScanOptions {
    bool ownTarget = false;  // address lines count only for the gateway's own mail
    uint16_t maxTo = 1024;     // ExportMaxTo
    uint16_t maxXPost = 1024;  // ExportMaxXPost
};

// Reads the header lines from the stream's position; `msg` must be reset
// (origin, MSGID address, area, recipient address and uucpMode set).  Each
// line's CRC-32 is folded into msg.hash.  A line longer than the reader's
// limit is taken by its first 255 characters and its rest dropped, so a
// kludge of any length never leaks into the body.  msg.bodyStart is where
// the body begins; the stream stands there.
void ScanMessageHeader(FidoStream &stream, const HeaderScanOptions &options, ExportMessage &msg);

}  // namespace qv
