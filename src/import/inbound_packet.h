// inbound_packet.h - InboundPacket: one Type 2+ packet that the import
// writes into InboundDir.  It is written under a temporary name
// ("%08lX.QVT", created exclusively, never through an existing name or
// link) and gets its final name "%08lX.PKT" only when it is complete and
// on the disk, so a tosser that runs meanwhile never sees half a packet.
// Everything goes through one output buffer per packet, written in large
// blocks.  The free-name search skips numbers whose final or temporary
// name exists; the final name is taken without replacing a packet that
// appeared meanwhile.  Nothing here prints; callers report with Path()
// and Error().

#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "common/background_syncer.h"
#include "ftn/packet_output.h"
#include "ftn/packet_writer.h"

namespace qv {

// A complete packet under its temporary name, handed to a BackgroundSyncer.
struct SealedPacket {
    std::string tempPath, finalPath;
    uint64_t ticket = 0;
    bool Empty() const { return tempPath.empty(); }
};

class InboundPacket {
  public:
    InboundPacket() = default;
    ~InboundPacket() { Discard(); }
    InboundPacket(const InboundPacket &) = delete;
    InboundPacket &operator=(const InboundPacket &) = delete;

    // Creates the next free packet in `dir` and writes its header.  False
    // when it cannot be created or written (Path() names the packet).
    bool Create(const std::string &dir, const PacketWriterOptions &options, const std::tm &now);
    bool IsOpen() const { return output_.IsOpen(); }
    PacketOutput &Output() { return output_; }
    // Bytes written so far.
    uint64_t Size() const { return output_.Size(); }
    long Messages() const { return messages_; }
    void CountMessage() { messages_++; }

    // Ends the packet without waiting for the disk: a packet with messages
    // goes to `syncer` for its sync and is described in `sealed` for
    // Publish(); one without is removed (`sealed` then stays empty).  False
    // when the packet could not be completed (it is then removed).
    bool Seal(BackgroundSyncer &syncer, SealedPacket &sealed);
    // Waits until a sealed packet is synced and gives it its final name
    // (`sealed.finalPath`, the next free one when that was taken meanwhile).
    // False when the sync or the naming failed (the packet is then removed;
    // Error() tells why).  The folder itself is synced by the caller, once
    // for all packets of a message file.
    bool Publish(BackgroundSyncer &syncer, SealedPacket &sealed);
    // Removes the packet, whatever it holds (after a write error).
    void Discard();
    // The packet's final name, for messages.
    const std::string &Path() const { return finalPath_; }
    // The system error of the last failure (0: none).
    int Error() const { return error_; }

  private:
    bool NameFree(uint32_t number);
    // Links `temp` to `final` (or the next free name) and removes `temp`.
    bool Name(const std::string &temp, std::string &final);

    std::string dir_;
    std::string tempPath_, finalPath_;
    uint32_t next_ = 0;  // where the next free-name search starts
    PacketOutput output_;
    long messages_ = 0;
    int error_ = 0;
};

}  // namespace qv
