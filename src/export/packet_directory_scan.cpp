// packet_directory_scan.cpp - the packets of the "/pkt=" directory.

#include "export/packet_directory_scan.h"

#include "export/directory_names.h"
#include "export/packet_file.h"
#include "frame/gateway_log.h"

namespace qv {

// Tries the directory's PKT files one by one and queues an exported packet in the ledger for
// removal. An unreadable directory is logged and noted as a leftover.
void ScanPacketDirectory(ExportContext &ctx) {
    const std::string &dir = ctx.run.options.packetDir;
    DirectoryNames names;
    if (!names.Load(dir)) {
        logprintf(ctx.run.log, "! Can't read packet directory %s\n", dir.c_str());
        ctx.run.leftovers.Note();
        return;
    }
    for (const std::string &name : names.WithExtension("PKT")) {
        std::string path = dir + name;
        // ExportPacket checks the destination only while the target is Unmatched, so the previous
        // packet's match must not carry over.
        ctx.target = ExportTarget::Unmatched;
        if (ExportPacketFile(ctx, path, false) == PacketFileResult::Exported)
            ctx.ledger.RemoveWhenSettled(path);
        ctx.AfterSource();
    }
}

}  // namespace qv
