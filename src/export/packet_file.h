// packet_file.h - ExportPacketFile: one packet file on disk through
// ExportPacket, with the checks every source of packets shares: only a
// regular file is read, and the outcome tells whether the packet may go.
// Prints "! " lines for a packet that cannot be read, is not a packet or
// is kept because messages could not be written; a packet that does not
// exist is passed over silently (the caller decides).

#pragma once

#include <string>

#include "export/export_context.h"

namespace qv {

enum class PacketFileResult : uint8_t {
    Exported,  // every message written (or skipped): the packet may go
    Missing,   // no such file
    Kept,      // unreadable, not a packet, or messages not written: it stays
    Refused,   // packet-directory mode: not addressed to the gateway or a Route
};

PacketFileResult ExportPacketFile(ExportContext &ctx, const std::string &path,
                                  bool useAttachList);

// The same for a packet already open as `fd`, read from its current
// offset; `path` names it in the "! " lines.
PacketFileResult ExportOpenPacket(ExportContext &ctx, int fd, const std::string &path,
                                  bool useAttachList);

// Opens `path` for reading when it is a regular file (a folder, a device
// or a pipe is refused without being read from).  errno tells why not.
int OpenRegularFile(const std::string &path);

}  // namespace qv
