// attach_packet.h - MakeAttachPacket: the attach-announcement packet that
// carries a file queued for an address (a flow file entry no message has
// attached) as a generated file-attach message, so the conversion sends
// the file like any other attachment.  The packet is written to a new file
// in TempDir, created exclusively; the caller removes its name at once and
// exports it through the open file.  A run killed in between leaves it
// behind, and the next export removes it.  Nothing here prints.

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

// Removes from `dir` the attach-announcement packets a killed export left
// there: a file goes only when it has a name UniqueFileName gives (eight
// hex digits and ".PKT"), belongs to this user and holds a whole packet
// of that kind, so that other programs' packets in a shared TempDir stay.
// Returns how many were removed.
long RemoveStaleAttachPackets(const std::string &dir);

}  // namespace qv
