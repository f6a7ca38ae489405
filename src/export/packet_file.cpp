// packet_file.cpp - exporting one packet file.

#include "export/packet_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/unique_fd.h"
#include "export/fido_stream.h"
#include "export/packet_reader.h"
#include "frame/gateway_log.h"

namespace qv {

// Opens a packet, runs it through ExportPacket and turns the outcome into a verdict on the file.
// OpenRegularFile reports through errno, which ExportPacketFile reads to tell a missing file from
// one to keep. ExportOpenPacket does the rest for both kinds of caller, and each Kept result also
// leaves a note in the leftovers.
int OpenRegularFile(const std::string &path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        // Set after close, which could overwrite errno; ExportPacketFile picks its message by this
        // value.
        errno = EISDIR;
        return -1;
    }
    // Reads block as usual from here on.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

PacketFileResult ExportPacketFile(ExportContext &ctx, const std::string &path,
                                  bool useAttachList) {
    UniqueFd fd(OpenRegularFile(path));
    if (!fd) {
        if (errno == ENOENT) return PacketFileResult::Missing;
        if (errno == EISDIR)
            logprintf(ctx.run.log, "! %s is not a regular file, left alone\n", path.c_str());
        else
            logprintf(ctx.run.log, "! Can't read %s: %s\n", path.c_str(), std::strerror(errno));
        ctx.run.leftovers.Note();
        return PacketFileResult::Kept;
    }
    return ExportOpenPacket(ctx, fd.get(), path, useAttachList);
}

PacketFileResult ExportOpenPacket(ExportContext &ctx, int fd, const std::string &path,
                                  bool useAttachList) {
    FidoStream stream(fd);
    PacketOutcome outcome = ExportPacket(ctx, stream, useAttachList);
    if (outcome.invalid) {
        logprintf(ctx.run.log, "! %s is not a valid packet, left in place\n", path.c_str());
        ctx.run.leftovers.Note();
        return PacketFileResult::Kept;
    }
    // Tested after invalid, because an invalid header leaves accepted false too. A refused packet
    // gets no line and no note.
    if (!outcome.accepted) return PacketFileResult::Refused;
    if (outcome.failed > 0) {
        logprintf(ctx.run.log, "! %s kept for the next run: not all its messages were written\n",
                  path.c_str());
        ctx.run.leftovers.Note();
        return PacketFileResult::Kept;
    }
    return PacketFileResult::Exported;
}

}  // namespace qv
