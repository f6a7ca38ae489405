// inbound_packet.cpp - packets in the inbound under temporary names.

#include "import/inbound_packet.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/files.h"
#include "import/temp_names.h"

namespace qv {

namespace {

constexpr const char *kFinalSuffix = ".PKT";

}  // namespace

bool InboundPacket::NameFree(uint32_t number) {
    return !NameTaken(NumberedTempPath(dir_, number, kFinalSuffix)) &&
           !NameTaken(NumberedTempPath(dir_, number, kPacketTempSuffix));
}

bool InboundPacket::Create(const std::string &dir, const PacketWriterOptions &options,
                           const std::tm &now) {
    Discard();
    error_ = 0;
    if (dir != dir_) next_ = 0;
    dir_ = dir;
    // Numbers are tried upwards from the last one used in this run; a name
    // taken by another program between the test and the creation is
    // refused by the exclusive open and the search goes on.
    for (uint64_t tries = 0; tries <= UINT32_MAX; tries++, next_++) {
        if (!NameFree(next_)) continue;
        tempPath_ = NumberedTempPath(dir_, next_, kPacketTempSuffix);
        finalPath_ = NumberedTempPath(dir_, next_, kFinalSuffix);
        int fd =
            open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error_ = errno;
            return false;
        }
        output_.Start(UniqueFd(fd));
        messages_ = 0;
        next_++;
        // The header stays in the buffer: a failure to write it shows when
        // the packet's first block is written.
        WritePacketHeader(output_, options, now);
        return true;
    }
    finalPath_ = dir_ + "????????" + kFinalSuffix;
    error_ = EEXIST;
    return false;
}

void InboundPacket::Discard() {
    if (!output_.IsOpen()) return;
    output_.Abandon();
    unlink(tempPath_.c_str());
}

bool InboundPacket::Seal(BackgroundSyncer &syncer, SealedPacket &sealed) {
    sealed = SealedPacket();
    if (!output_.IsOpen()) return true;
    if (messages_ == 0) {
        Discard();
        return true;
    }
    UniqueFd fd;
    if (!EndPacket(output_, fd)) {
        error_ = output_.Error();
        unlink(tempPath_.c_str());
        return false;
    }
    sealed.tempPath = tempPath_;
    sealed.finalPath = finalPath_;
    sealed.ticket = syncer.Sync(std::move(fd));
    return true;
}

bool InboundPacket::Publish(BackgroundSyncer &syncer, SealedPacket &sealed) {
    error_ = syncer.Wait(sealed.ticket);
    if (error_ != 0) {
        unlink(sealed.tempPath.c_str());
        return false;
    }
    return Name(sealed.tempPath, sealed.finalPath);
}

bool InboundPacket::Name(const std::string &temp, std::string &final) {
    // link() refuses an existing final name, so a packet that appeared
    // meanwhile is never replaced; the packet then takes the next number.
    for (;;) {
        if (link(temp.c_str(), final.c_str()) == 0) {
            unlink(temp.c_str());
            return true;
        }
        if (errno != EEXIST) {
            // A file system without hard links: rename when still free.
            if (!exist(final) && std::rename(temp.c_str(), final.c_str()) == 0) return true;
            error_ = errno;
            unlink(temp.c_str());
            return false;
        }
        while (!NameFree(next_)) next_++;
        final = NumberedTempPath(dir_, next_++, kFinalSuffix);
    }
}

}  // namespace qv
