// inbound_packet.h - InboundPacket: one Type 2+ packet that the import
// writes into InboundDir.  It is written under a temporary name
// ("%08lX.QVT") and gets its final name "%08lX.PKT" only when it is closed,
// so a tosser that runs meanwhile never sees half a packet.  The free-name
// search skips numbers whose final or temporary name exists; the final
// name is taken without replacing a packet that appeared meanwhile.
// Nothing here prints; callers report with Path().

#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "ftn/packet_writer.h"

namespace qv {

class InboundPacket {
  public:
    InboundPacket() = default;
    ~InboundPacket() { Discard(); }
    InboundPacket(const InboundPacket &) = delete;
    InboundPacket &operator=(const InboundPacket &) = delete;

    // Creates the next free packet in `dir` and writes its header.  False
    // when it cannot be created or written (Path() names the packet).
    bool Create(const std::string &dir, const PacketWriterOptions &options, const std::tm &now);
    bool IsOpen() const { return packet_.stream != nullptr; }
    FILE *Stream() { return packet_.stream; }
    // Bytes written so far (by the stream and past it).
    long Size();
    long Messages() const { return packet_.messages; }
    void CountMessage() { packet_.messages++; }

    // Ends the packet.  A packet with messages gets its final name; one
    // without is removed.  False when the packet could not be completed or
    // renamed (it is then removed, or kept under its temporary name when
    // even that fails).
    bool Close();
    // Removes the packet, whatever it holds (after a write error).
    void Discard();
    // The packet's final name, for messages.
    const std::string &Path() const { return finalPath_; }

  private:
    bool NameFree(uint32_t number);

    std::string dir_;
    std::string tempPath_, finalPath_;
    uint32_t next_ = 0;               // where the next free-name search starts
    std::unique_ptr<char[]> buffer_;  // the stream's buffer, allocated once
    PacketStream packet_;
};

}  // namespace qv
