// packet_output.h - PacketOutput: the one output buffer of a packet being
// written.  Packet header, message headers, text and trailers are gathered
// in one block and written to the packet's descriptor in large writes, so
// that a packet of many small messages costs few system calls; the size
// written so far is known without asking the file.  Each block written is
// handed to the disk at once, so that making the packet durable at its end
// waits only for the last of it.  A failed write is
// sticky: everything after it is dropped and Error() keeps the system
// error.  Nothing here prints.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/durable.h"
#include "common/unique_fd.h"

namespace qv {

class PacketOutput {
  public:
    static constexpr size_t kDefaultBlock = 256 * 1024;

    explicit PacketOutput(size_t blockSize = kDefaultBlock);
    PacketOutput(const PacketOutput &) = delete;
    PacketOutput &operator=(const PacketOutput &) = delete;

    // Starts writing to `fd` (owned from now on) at its offset 0.
    void Start(UniqueFd fd);
    bool IsOpen() const { return static_cast<bool>(fd_); }

    void Append(std::string_view bytes) {
        if (bytes.size() <= size_ - used_) {
            std::memcpy(block_.get() + used_, bytes.data(), bytes.size());
            used_ += bytes.size();
            return;
        }
        AppendLarge(bytes);
    }
    // Room for at least `n` bytes (at most the block size) at the end of the
    // packet, for bytes written there directly: `room` tells how many fit.
    // They belong to the packet once committed (before anything else is
    // appended).
    char *Room(size_t n, size_t &room) {
        if (n > size_ - used_) Flush();
        room = size_ - used_;
        return block_.get() + used_;
    }
    void Commit(size_t n) { used_ += n; }
    // Bytes of the packet so far, buffered ones included.
    uint64_t Size() const { return written_ + used_; }
    bool Failed() const { return error_ != 0; }
    // The system error of the first failed write, sync or close (0: none).
    int Error() const { return error_; }

    // Writes what the buffer holds; false once anything failed.
    bool Flush();
    // Flushes, asks the disk to start on the tail, and hands the descriptor
    // over to `fd` for a sync and close elsewhere; false (Error() set, the
    // descriptor closed) when a write failed.
    bool Detach(UniqueFd &fd);
    // Closes the descriptor without writing what the buffer holds.
    void Abandon();

  private:
    void AppendLarge(std::string_view bytes);
    bool WriteOut(const char *data, size_t count);

    UniqueFd fd_;
    std::unique_ptr<char[]> block_;
    size_t size_;
    size_t used_ = 0;
    uint64_t written_ = 0;
    WritebackWindow writeback_;
    int error_ = 0;
};

}  // namespace qv
