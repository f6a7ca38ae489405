// outbound_scan.cpp - the flavours of one address in the outbound.

#include "export/outbound_scan.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "export/attach_packet.h"
#include "export/busy_flag.h"
#include "export/directory_names.h"
#include "export/export_limits.h"
#include "export/flow_file.h"
#include "export/packet_file.h"
#include "frame/gateway_log.h"
#include "frame/unique_names.h"

namespace qv {

namespace {

struct Flavour {
    const char *packet;
    const char *flow;
};
constexpr Flavour kFlavours[] = {{"OUT", "FLO"}, {"CUT", "CLO"}, {"DUT", "DLO"}, {"HUT", "HLO"}};
constexpr size_t kFlavoursWithoutHold = 3;

// Upper-case hexadecimal digits of `value`, `digits` of them.
std::string Hex(int digits, unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

// The folder `dir` + `name` + "/" as it is written on disk, or empty.
std::string SubFolder(const std::string &dir, const std::string &name) {
    DirectoryNames names;
    if (!names.Load(dir)) return {};
    std::string found = names.Find(name);
    return found.empty() ? std::string() : dir + found + "/";
}

// One flavour of one address: its packet, its flow file and the entries.
class FlavourPass {
  public:
    FlavourPass(ExportContext &ctx, const FtnAddress &address, std::string_view email,
                const std::string &dir)
        : ctx_(ctx), address_(address), email_(email), dir_(dir) {}
    void Run(const std::string &packetName, const std::string &flowName);

  private:
    void ReadFlow();
    void ExportQueuedPacket(size_t i);
    void AnnounceFile(size_t i);
    void Gone(size_t i, const char *what);
    // After each source: the handled entries leave the flow file once
    // their messages are announced; then the ledger settles.
    void AfterSource(bool final);

    ExportContext &ctx_;
    FtnAddress address_;
    std::string email_, dir_, flowPath_;
    std::vector<bool> reported_;  // entries already passed to a flow rewrite
    std::vector<std::string> handled_;
};

void FlavourPass::ReadFlow() {
    std::vector<std::string> lines;
    if (!ReadFlowLines(flowPath_, lines)) {
        logprintf(ctx_.run.log, "! Can't read flow file %s\n", flowPath_.c_str());
        ctx_.run.leftovers.Note();
        flowPath_.clear();
        return;
    }
    for (const std::string &line : lines) {
        if (!IsFlowEntry(line)) continue;
        if (line.size() > kMaxFlowLine) {
            logprintf(ctx_.run.log, "! Line too long in %s, left there\n", flowPath_.c_str());
            ctx_.run.leftovers.Note();
            continue;
        }
        if (ctx_.attachList.size() >= kMaxAttachments) break;  // the rest waits for the next run
        ctx_.attachList.push_back({AttachStateOf(line), line});
    }
    reported_.assign(ctx_.attachList.size(), false);
}

void FlavourPass::Gone(size_t i, const char *what) {
    logprintf(ctx_.run.log, "! %s %s listed in %s is gone, entry dropped\n", what,
              std::string(AttachPath(ctx_.attachList[i].line)).c_str(), flowPath_.c_str());
    ctx_.attachList[i].state = AttachState::Done;
}

void FlavourPass::ExportQueuedPacket(size_t i) {
    AttachEntry &entry = ctx_.attachList[i];
    std::string path(AttachPath(entry.line));
    switch (ExportPacketFile(ctx_, path, true)) {
        case PacketFileResult::Exported:
            entry.state = AttachState::Done;
            // A packet goes whatever its prefix says.
            ctx_.ledger.RemoveWhenSettled(path);
            break;
        case PacketFileResult::Missing:
            Gone(i, "Packet");
            break;
        case PacketFileResult::Kept:
        case PacketFileResult::Refused:
            break;
    }
}

void FlavourPass::AnnounceFile(size_t i) {
    AttachEntry &entry = ctx_.attachList[i];
    std::string path(AttachPath(entry.line));
    int fd = OpenRegularFile(path);
    if (fd < 0) {
        if (errno == ENOENT) {
            Gone(i, "File");
        } else {
            logprintf(ctx_.run.log, "! %s listed in %s is not a readable file, left there\n",
                      path.c_str(), flowPath_.c_str());
            ctx_.run.leftovers.Note();
        }
        return;
    }
    close(fd);
    std::string temp;
    uint32_t counter = 0;
    UniqueFd packet;
    for (int tries = 0; tries < 16 && !packet; tries++) {
        if (!UniqueFileName(ctx_.config.TempDir, ".PKT", temp, counter)) break;
        packet = MakeAttachPacket(ctx_.config, address_, email_, temp, entry.line);
        if (!packet && errno != EEXIST) break;
    }
    if (!packet) {
        logprintf(ctx_.run.log, "! Can't create %s for %s\n", temp.c_str(), path.c_str());
        ctx_.run.leftovers.Note();
        return;
    }
    // The temporary packet goes in any case, also in test mode.  Its name
    // goes at once, so that a run killed while the packet is exported
    // leaves nothing behind (one killed before this line leaves a packet
    // the next export removes); it is read through the descriptor still
    // open, so that export's removal of the name does no harm either.
    unlink(temp.c_str());
    ctx_.announcedEntry = static_cast<long>(i);
    PacketFileResult result = lseek(packet.get(), 0, SEEK_SET) == 0
                                  ? ExportOpenPacket(ctx_, packet.get(), temp, true)
                                  : PacketFileResult::Kept;
    ctx_.announcedEntry = -1;
    packet.reset();
    if (result == PacketFileResult::Exported && entry.state != AttachState::Done) {
        logprintf(ctx_.run.log, "! %s was not sent, left in %s\n", path.c_str(),
                  flowPath_.c_str());
        ctx_.run.leftovers.Note();
    }
}

void FlavourPass::AfterSource(bool final) {
    for (size_t i = 0; i < ctx_.attachList.size(); i++) {
        if (ctx_.attachList[i].state == AttachState::Done && !reported_[i]) {
            reported_[i] = true;
            handled_.push_back(ctx_.attachList[i].line);
        }
    }
    // The flow file is rewritten when its handled entries' messages will be
    // announced at the next settling (or at the end of the flavour).
    bool settlesNow = ctx_.config.SeparateMSG || ctx_.ledger.Waiting() + 1 >= kMaxDeferredActions;
    if (!flowPath_.empty() && !handled_.empty() && (final || settlesNow)) {
        ctx_.ledger.Add(SettlePhase::Index, [path = flowPath_, lines = std::move(handled_),
                                             &log = ctx_.run.log] {
            if (!RewriteFlowFile(path, lines))
                logprintf(log, "! Can't rewrite flow file %s\n", path.c_str());
        });
        handled_.clear();
    }
    ctx_.AfterSource();
}

void FlavourPass::Run(const std::string &packetName, const std::string &flowName) {
    ctx_.attachList.clear();
    ctx_.announcedEntry = -1;
    if (!flowName.empty()) {
        flowPath_ = dir_ + flowName;
        ReadFlow();
    }
    if (!packetName.empty()) {
        std::string path = dir_ + packetName;
        if (ExportPacketFile(ctx_, path, true) == PacketFileResult::Exported)
            ctx_.ledger.RemoveWhenSettled(path);
        AfterSource(false);
    }
    for (size_t i = 0; i < ctx_.attachList.size(); i++) {
        if (ctx_.attachList[i].state != AttachState::PacketPending) continue;
        ExportQueuedPacket(i);
        AfterSource(false);
    }
    for (size_t i = 0; i < ctx_.attachList.size(); i++) {
        if (ctx_.attachList[i].state != AttachState::FilePending) continue;
        AnnounceFile(i);
        AfterSource(false);
    }
    AfterSource(true);
    ctx_.attachList.clear();
}

}  // namespace

OutboundPlace OutboundPlaceOf(const std::string &outboundDir, uint16_t baseZone,
                              const FtnAddress &address) {
    OutboundPlace place;
    place.zoneDir = outboundDir;
    if (baseZone != 0 && address.zone != baseZone && !outboundDir.empty())
        place.zoneDir = outboundDir.substr(0, outboundDir.size() - 1) +
                        "." + Hex(3, address.zone) + outboundDir.back();
    std::string node = Hex(4, address.net) + Hex(4, address.node);
    if (address.point != 0) {
        place.pointDir = node + ".PNT";
        place.baseName = Hex(8, address.point);
    } else {
        place.baseName = node;
    }
    return place;
}

void ScanOutbound(ExportContext &ctx, const FtnAddress &address, std::string_view email) {
    const GatewayConfig &config = ctx.config;
    OutboundPlace place = OutboundPlaceOf(config.OutboundDir, config.BaseZone, address);
    std::string dir = place.zoneDir;
    if (dir != config.OutboundDir) {
        // The zone folder sits beside the outbound: found without regard to case.
        std::string top = config.OutboundDir.substr(0, config.OutboundDir.size() - 1);
        size_t cut = top.find_last_of('/');
        std::string parent = cut == std::string::npos ? std::string() : top.substr(0, cut + 1);
        std::string zoneName = place.zoneDir.substr(parent.size());
        zoneName.pop_back();
        dir = SubFolder(parent, zoneName);
    }
    if (!dir.empty() && !place.pointDir.empty()) dir = SubFolder(dir, place.pointDir);
    if (dir.empty()) return;
    DirectoryNames names;
    if (!names.Load(dir)) return;
    size_t flavours = config.ExportAllMail ? std::size(kFlavours) : kFlavoursWithoutHold;
    bool queued = false;
    for (size_t f = 0; f < flavours; f++)
        queued = queued || !names.Find(place.baseName + "." + kFlavours[f].packet).empty() ||
                 !names.Find(place.baseName + "." + kFlavours[f].flow).empty();
    if (!queued) {
        // A run of ours killed after it sent the node's files may have left
        // the node's flag behind.
        RemoveStaleOwnFlag(dir, names, place.baseName);
        return;
    }
    auto flag = std::make_unique<BusyFlag>();
    std::string holder;
    switch (flag->Acquire(dir, names, place.baseName, holder)) {
        case BusyResult::Held:
            break;
        case BusyResult::Busy:
            logprintf(ctx.run.log, "! %u:%u/%u.%u is busy (%s), passed over\n",
                      unsigned{address.zone}, unsigned{address.net}, unsigned{address.node},
                      unsigned{address.point}, holder.c_str());
            ctx.run.leftovers.Note();
            return;
        case BusyResult::Error:
            logprintf(ctx.run.log, "! Can't create busy flag %s, %u:%u/%u.%u passed over\n",
                      holder.c_str(), unsigned{address.zone}, unsigned{address.net},
                      unsigned{address.node}, unsigned{address.point});
            ctx.run.leftovers.Note();
            return;
    }
    // What is queued is read again under the flag.
    names.Load(dir);
    for (size_t f = 0; f < flavours; f++) {
        std::string packet = names.Find(place.baseName + "." + kFlavours[f].packet);
        std::string flow = names.Find(place.baseName + "." + kFlavours[f].flow);
        if (packet.empty() && flow.empty()) continue;
        FlavourPass pass(ctx, address, email, dir);
        pass.Run(packet, flow);
    }
    // Sources that wait for the final REPLIES lines (SeparateMSG No) are
    // removed under the node's flag too: it is held until then.  The flag
    // goes only once the sent files handed over for removal are gone.
    ctx.ledger.FinishRemovals();
    if (ctx.ledger.Waiting() > 0) ctx.heldFlags.push_back(std::move(flag));
}

}  // namespace qv
