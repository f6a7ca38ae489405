// packet_output.cpp - the buffered output of a packet.

#include "ftn/packet_output.h"

#include <unistd.h>

#include <cerrno>

#include "common/durable.h"

namespace qv {

PacketOutput::PacketOutput(size_t blockSize)
    : block_(std::make_unique_for_overwrite<char[]>(blockSize)), size_(blockSize),
      writeback_(static_cast<off_t>(blockSize)) {}

void PacketOutput::Start(UniqueFd fd) {
    fd_ = std::move(fd);
    used_ = 0;
    written_ = 0;
    writeback_.Reset();
    error_ = 0;
}

bool PacketOutput::WriteOut(const char *data, size_t count) {
    if (error_ != 0) return false;
    if (!fd_) {
        error_ = EBADF;
        return false;
    }
    while (count > 0) {
        ssize_t n = ::write(fd_.get(), data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        count -= static_cast<size_t>(n);
        written_ += static_cast<uint64_t>(n);
    }
    // Once a block's worth is written, the disk starts on it while the
    // packet goes on, so the sync at its end waits only for the tail.
    writeback_.Wrote(fd_.get(), static_cast<off_t>(written_));
    return true;
}

void PacketOutput::AppendLarge(std::string_view bytes) {
    // Fill the block, write it, and write what is left straight through
    // when it is a block or more; the rest starts the next block.
    size_t room = size_ - used_;
    std::memcpy(block_.get() + used_, bytes.data(), room);
    used_ += room;
    bytes.remove_prefix(room);
    if (!Flush()) return;
    if (bytes.size() >= size_) {
        size_t whole = bytes.size() - bytes.size() % size_;
        if (!WriteOut(bytes.data(), whole)) return;
        bytes.remove_prefix(whole);
    }
    std::memcpy(block_.get(), bytes.data(), bytes.size());
    used_ = bytes.size();
}

bool PacketOutput::Flush() {
    if (used_ > 0) {
        bool ok = WriteOut(block_.get(), used_);
        used_ = 0;
        if (!ok) return false;
    }
    return error_ == 0;
}

bool PacketOutput::Detach(UniqueFd &fd) {
    if (!fd_ && error_ == 0) error_ = EBADF;
    if (!Flush()) {
        fd_.reset();
        return false;
    }
    writeback_.Wrote(fd_.get(), static_cast<off_t>(written_), true);
    fd = std::move(fd_);
    return true;
}

void PacketOutput::Abandon() {
    used_ = 0;
    fd_.reset();
}

}  // namespace qv
