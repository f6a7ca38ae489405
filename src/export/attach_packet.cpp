// attach_packet.cpp - the generated attach-announcement packet.

#include "export/attach_packet.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "export/write_attachments.h"
#include "frame/product_name.h"
#include "ftn/ftn_limits.h"
#include "ftn/packet_format.h"
#include "ftn/packet_writer.h"

namespace qv {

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
    out += "[" + GatewayProductName() + " attached file " + std::string(AttachBaseName(flowLine)) +
           "]\r";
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

}  // namespace qv
