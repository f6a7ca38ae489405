// write_import_message.h - WriteImportMessage: the second pass over an
// imported message.  It writes the packed message (or its split parts)
// into the open packet: header and kludges, the informational block, the
// header lines as kludge lines, the body, and the trailer.  A message with
// the ignored-text flag writes nothing; its lines still pass the line
// filter (attachments).  Returns false when the packet reported a write
// error.  Prints nothing itself.

#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "common/soup_message.h"
#include "frame/gateway_config.h"
#include "frame/import_message.h"
#include "ftn/packet_output.h"
#include "import/import_work.h"

namespace qv {

// The informational lines at the start of the body (XPost, From/To by
// HeaderInfoLines, further recipients, the wrong route password, the
// subject of a file attach), followed by an empty line when any was
// written or there are further recipients.
std::string FormatInfoBlock(const GatewayConfig &config, const ImportMessage &msg,
                            ImportKind areaKind, bool bodyNamesSender, const FtnAddress &routeNode,
                            std::string_view firstPassSubject, bool firstPassFiles);

// `msg.partCount` must hold the result of the counting run, and
// `work.transcoder` the message's Fidonet charset (off when its text is
// written as received).  Everything goes into the packet's one output
// buffer.
bool WriteImportMessage(const GatewayConfig &config, ImportWork &work, ImportMessage &msg,
                        AttachmentLineFilter &filter, int fd, const SoupMessageSpan &span,
                        PacketOutput &packet, ImportKind areaKind, const std::tm &now);

}  // namespace qv
