// attach_packet.cpp - the generated attach-announcement packet.

#include "export/attach_packet.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "common/text.h"
#include "export/export_limits.h"
#include "export/write_attachments.h"
#include "frame/product_name.h"
#include "ftn/ftn_limits.h"
#include "ftn/packet_format.h"
#include "ftn/packet_writer.h"

namespace qv {

namespace {

// The announcement line every attach packet's message ends with, followed
// by the message's and the packet's terminating zero bytes.
constexpr std::string_view kAnnouncementWords = " attached file ";
constexpr std::string_view kAnnouncementEnd{"]\r\0\0\0", 5};

// "XXXXXXXX.PKT" with upper-case hex digits, as UniqueFileName forms it.
bool IsAttachPacketName(std::string_view name) {
    if (name.size() != 12 || name.substr(8) != ".PKT") return false;
    for (char c : name.substr(0, 8))
        if (!IsAsciiHexDigit(c) || (c >= 'a' && c <= 'f')) return false;
    return true;
}

// Whether the open file holds a whole attach packet of this program.
bool HoldsAttachPacket(int fd, off_t size) {
    if (size < static_cast<off_t>(kPacketHeaderSize) ||
        size > static_cast<off_t>(kMaxAttachPacketBytes))
        return false;
    std::string bytes(static_cast<size_t>(size), '\0');
    if (pread(fd, bytes.data(), bytes.size(), 0) != size) return false;
    PacketHeader header;
    if (!DecodePacketHeader(bytes.data(), bytes.size(), header) ||
        header.packetType != kPacketType2)
        return false;
    std::string_view text(bytes);
    return text.ends_with(kAnnouncementEnd) &&
           text.find(kAnnouncementWords, kPacketHeaderSize) != std::string_view::npos;
}

}  // namespace

std::string AttachPacketBytes(const GatewayConfig &config, const FtnAddress &destination,
                              std::string_view email, std::string_view flowLine,
                              const std::tm &now) {
    AddrMapEntry first = config.AddrMap.empty() ? AddrMapEntry{} : config.AddrMap.front();
    // From the first AddrMap entry to the address whose file it announces.
    PacketWriterOptions options{first.fido, destination, config.PacketPwd, ""};
    PacketHeader h = GatewayPacketHeader(options, now);
    h.revisionMajor = 1;
    std::string out = EncodePacketHeader(h);

    PackedMessageHeader m;
    m.origNode = first.fido.node;
    m.destNode = destination.node;
    m.origNet = first.fido.net;
    m.destNet = destination.net;
    m.attribute = kAttrPrivate | kAttrFileAttached;
    m.date = FormatFidoDate(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour,
                            now.tm_min, now.tm_sec);
    m.toName = std::string(email);
    m.fromName = first.email;
    m.subject = std::string(flowLine);
    out += EncodePackedMessageHeader(m);

    AppendAddressKludges(out, destination, first.fido);
    out += "[" + GatewayProductName() + std::string(kAnnouncementWords) +
           std::string(AttachBaseName(flowLine)) + "]\r";
    out += '\0';
    out += std::string(2, '\0');  // the packet's end
    return out;
}

UniqueFd MakeAttachPacket(const GatewayConfig &config, const FtnAddress &destination,
                          std::string_view email, const std::string &path,
                          std::string_view flowLine) {
    UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return fd;
    std::string bytes = AttachPacketBytes(config, destination, email, flowLine, LocalNow());
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            fd.reset();
            unlink(path.c_str());
            return fd;
        }
        done += static_cast<size_t>(n);
    }
    return fd;
}

long RemoveStaleAttachPackets(const std::string &dir) {
    std::unique_ptr<DIR, int (*)(DIR *)> folder(opendir(dir.c_str()), closedir);
    if (!folder) return 0;
    long removed = 0;
    while (const dirent *entry = readdir(folder.get())) {
        if (!IsAttachPacketName(entry->d_name)) continue;
        std::string path = dir + entry->d_name;
        UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st;
        if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
            continue;
        // A whole packet that a running export has not yet unnamed may go
        // too: that export reads it through its open descriptor.
        if (HoldsAttachPacket(fd.get(), st.st_size) && unlink(path.c_str()) == 0) removed++;
    }
    return removed;
}

}  // namespace qv
