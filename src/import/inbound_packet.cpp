// inbound_packet.cpp - packets in the inbound under temporary names.

#include "import/inbound_packet.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/files.h"

namespace qv {

namespace {

constexpr const char *kFinalSuffix = ".PKT";
constexpr const char *kTempSuffix = ".QVT";
constexpr size_t kPacketBuffer = 64 * 1024;

std::string Numbered(const std::string &dir, uint32_t number, const char *suffix) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X%s", number, suffix);
    return dir + name;
}

}  // namespace

bool InboundPacket::NameFree(uint32_t number) {
    return !exist(Numbered(dir_, number, kFinalSuffix)) &&
           !exist(Numbered(dir_, number, kTempSuffix));
}

bool InboundPacket::Create(const std::string &dir, const PacketWriterOptions &options,
                           const std::tm &now) {
    Discard();
    if (dir != dir_) next_ = 0;
    dir_ = dir;
    // Numbers are tried upwards from the last one used in this run; a name
    // taken by another program between the test and the creation is
    // refused by the exclusive open and the search goes on.
    for (uint64_t tries = 0; tries <= UINT32_MAX; tries++, next_++) {
        if (!NameFree(next_)) continue;
        tempPath_ = Numbered(dir_, next_, kTempSuffix);
        finalPath_ = Numbered(dir_, next_, kFinalSuffix);
        int fd = open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        packet_.stream = fdopen(fd, "wb");
        if (!packet_.stream) {
            close(fd);
            unlink(tempPath_.c_str());
            return false;
        }
        // The stream's buffer is the packet's own: without one, setvbuf
        // would leave the small default in place.
        if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kPacketBuffer);
        std::setvbuf(packet_.stream, buffer_.get(), _IOFBF, kPacketBuffer);
        next_++;
        if (!WritePacketHeader(packet_, options, now)) {
            Discard();
            return false;
        }
        return true;
    }
    finalPath_ = dir_ + "????????" + kFinalSuffix;
    return false;
}

long InboundPacket::Size() {
    // The message text is written past the stream, straight to the file:
    // the file's offset and what the stream holds tell the size.
    if (!packet_.stream) return 0;
    off_t written = lseek(fileno(packet_.stream), 0, SEEK_CUR);
    return written < 0 ? 0
                       : static_cast<long>(written) + static_cast<long>(__fpending(packet_.stream));
}

void InboundPacket::Discard() {
    if (!packet_.stream) return;
    std::fclose(packet_.stream);
    packet_.stream = nullptr;
    unlink(tempPath_.c_str());
}

bool InboundPacket::Close() {
    if (!packet_.stream) return true;
    bool written = ClosePacket(packet_);
    if (!written || packet_.messages == 0) {
        unlink(tempPath_.c_str());
        return written;
    }
    // link() refuses an existing final name, so a packet that appeared
    // meanwhile is never replaced; the packet then takes the next number.
    for (;;) {
        if (link(tempPath_.c_str(), finalPath_.c_str()) == 0) {
            unlink(tempPath_.c_str());
            return true;
        }
        if (errno != EEXIST) {
            // A file system without hard links: rename when still free.
            if (!exist(finalPath_) && std::rename(tempPath_.c_str(), finalPath_.c_str()) == 0)
                return true;
            return false;
        }
        while (!NameFree(next_)) next_++;
        finalPath_ = Numbered(dir_, next_++, kFinalSuffix);
    }
}

}  // namespace qv
