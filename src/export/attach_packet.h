// attach_packet.h - MakeAttachPacket: the attach-announcement packet that
// carries a file queued for an address (a flow file entry no message has
// attached) as a generated file-attach message, so the conversion sends
// the file like any other attachment.  The packet is written to a new file
// in TempDir, created exclusively; the caller exports and removes it.
// Nothing here prints.

#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "common/unique_fd.h"
#include "frame/gateway_config.h"
#include "ftn/ftn_address.h"

namespace qv {

// Creates the packet at `path` (which must not exist) for `destination`,
// from the first AddrMap entry, to `email` (empty for the gateway's own
// address), naming the flow file line `flowLine`.  Returns the file open
// for reading and writing, positioned at its end; an empty owner when it
// could not be created or written (nothing is left behind then).
UniqueFd MakeAttachPacket(const GatewayConfig &config, const FtnAddress &destination,
                          std::string_view email, const std::string &path,
                          std::string_view flowLine);

// The packet's bytes at local time `now` (for MakeAttachPacket and tests).
std::string AttachPacketBytes(const GatewayConfig &config, const FtnAddress &destination,
                              std::string_view email, std::string_view flowLine,
                              const std::tm &now);

}  // namespace qv
