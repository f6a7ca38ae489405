// netmail_scan.cpp - stored netmail messages for the gateway and its Routes.

#include "export/netmail_scan.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "common/byte_cursor.h"
#include "common/durable.h"
#include "common/limits.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "export/convert_message.h"
#include "export/directory_names.h"
#include "export/export_limits.h"
#include "export/fido_stream.h"
#include "export/kludge_values.h"
#include "export/packet_file.h"
#include "frame/gateway_log.h"
#include "ftn/packet_format.h"

namespace qv {

// A result of 0 also means "no limit": ScanNetmailDirectory skips files older than the result, and
// no file time is below 0. A missing, short or unmarked file therefore leads to a full scan.
uint32_t ReadQuickScanTime(const std::string &path) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return 0;
    unsigned char bytes[8];
    if (read(fd.get(), bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes)) return 0;
    ByteReader r(bytes, sizeof bytes);
    uint32_t marker = r.U32();
    uint32_t time = r.U32();
    return marker == 0 ? time : 0;
}

// The eight bytes go to a temporary file beside the target, are synced, and only then renamed over
// it, so a reader finds either the old time or the new one.
bool WriteQuickScanTime(const std::string &path, uint32_t time) {
    std::string bytes;
    ByteWriter w(bytes);
    w.U32(0);
    w.U32(time);
    std::string temp = path + ".qvt";
    // O_EXCL fails on an existing name, so a temporary file left by an interrupted run has to go
    // first.
    unlink(temp.c_str());
    UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) return false;
    bool ok = write(fd.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
              SyncDescriptor(fd.get());
    // Close() stands first so that the descriptor is closed even after a failed write; the rename
    // happens only when the write, sync and close all succeeded.
    ok = fd.Close() && ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

namespace {

// The keyword includes its trailing space, so "\x01FMPT 5" with "FMPT " gives "5". `value` is a
// view into `line`: it holds only until the line buffer changes, and is left untouched when the
// result is false.
bool KludgeIs(std::string_view line, std::string_view keyword, std::string_view &value) {
    if (line.size() < 1 + keyword.size() || line[0] != '\x01' ||
        !StartsWithNoCase(line.substr(1), keyword))
        return false;
    value = line.substr(1 + keyword.size());
    return true;
}

// Marks the stored message at `path` as sent: its attribute word gets the
// sent bit, the header is written back in place and synced.
void MarkSent(const std::string &path) {
    // This runs from the ledger after the scan has read the message, so the file is opened and its
    // header read anew; attribute bits set in the meantime are kept. If the file is gone or too
    // short, nothing is done.
    UniqueFd fd(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return;
    unsigned char bytes[kStoredMessageHeaderSize];
    if (pread(fd.get(), bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return;
    StoredMessageHeader h;
    if (!DecodeStoredMessageHeader(bytes, sizeof bytes, h)) return;
    h.attribute = static_cast<uint16_t>(h.attribute | kAttrSent);
    // Only the attribute word changes; the other bytes stay as they were.
    std::string encoded = EncodeStoredMessageHeader(h);
    constexpr size_t kAttributeOffset = 186;
    if (pwrite(fd.get(), encoded.data() + kAttributeOffset, 2, kAttributeOffset) == 2)
        SyncDescriptor(fd.get());
}

class NetmailPass {
  public:
    // One pass handles one file. Run() checks the header, Match() decides whether the message is
    // ours and has ReadKludges() complete both addresses, and then the message is converted and
    // its marking queued.
    NetmailPass(ExportContext &ctx, const std::string &path) : ctx_(ctx), path_(path) {}
    // False when the message must be seen again by the next run.
    bool Run();

  private:
    bool Match(FidoStream &stream, FtnAddress &destination);
    void ReadKludges(FidoStream &stream, FtnAddress &destination);

    ExportContext &ctx_;
    std::string path_;
    FidoMessageInfo info_;
};

// Reads only the block of kludge lines at the start of the text and stops at the first line
// without the \x01 byte. The stream is left somewhere past that point, so Run() has to seek back
// before converting.
void NetmailPass::ReadKludges(FidoStream &stream, FtnAddress &destination) {
    std::string line;
    for (;;) {
        TextLine r = ReadTextLine(stream, line, kMaxKludgeLine);
        if (line.empty() || line[0] != '\x01') break;
        std::string_view value;
        size_t pos = 0;
        if (KludgeIs(line, "TOPT ", value)) {
            ScanShort(value, pos, destination.point);
        } else if (KludgeIs(line, "FMPT ", value)) {
            ScanShort(value, pos, info_.origin.point);
        } else if (KludgeIs(line, "INTL ", value)) {
            ScanIntl(value, destination, info_.origin);
        }
        // The rest of an overlong line is skipped; otherwise it would be read as a line of its own
        // and, lacking the \x01 byte, would normally end the loop early.
        if (r == TextLine::Cut) r = SkipTextLine(stream);
        if (r == TextLine::End) break;
    }
}

// On success this also sets ctx_.target, and for a Route the selected route, which the conversion
// then works with.
bool NetmailPass::Match(FidoStream &stream, FtnAddress &destination) {
    const GatewayConfig &config = ctx_.config;
    uint16_t firstZone = config.AddrMap.empty() ? 0 : config.AddrMap.front().fido.zone;
    bool kludgesRead = false;
    auto tryCandidate = [&](const FtnAddress &candidate) {
        // Net and node from the header are compared first, so the text of a message for other
        // nodes is not read at all.
        if (candidate.net != destination.net || candidate.node != destination.node) return false;
        if (!kludgesRead) {
            // Zone and point get defaults that the kludges may replace, once for all candidates.
            // With a first zone of 2, a header for 5020/100 and "TOPT 5", the destination is
            // 2:5020/100.5 and a candidate 2:5020/100 no longer matches.
            destination.zone = firstZone;
            destination.point = 0;
            stream.Seek(kStoredMessageHeaderSize);
            ReadKludges(stream, destination);
            kludgesRead = true;
        }
        return candidate.zone == destination.zone && candidate.point == destination.point;
    };
    // The gateway's own address is tried before the Routes, so it wins when a Route names the same
    // node.
    if (tryCandidate(config.FidoAddr)) {
        ctx_.target = ExportTarget::Own;
        return true;
    }
    for (const RouteEntry &entry : config.Route) {
        if (tryCandidate(entry.node)) {
            ctx_.target = ExportTarget::Route;
            ctx_.SelectRoute(entry);
            return true;
        }
    }
    return false;
}

// The result tells the caller whether the quick-scan time may advance: true also for messages that
// are not ours or already sent, false when a busy file or a failed export needs another run.
bool NetmailPass::Run() {
    const GatewayConfig &config = ctx_.config;
    UniqueFd fd(open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    // Other writers are kept out while the message is read.
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        logprintf(ctx_.run.log, "! %s is in use, passed over\n", path_.c_str());
        ctx_.run.leftovers.Note();
        return false;
    }
    // O_NONBLOCK was only for the open, before the file was known to be a regular one; normal
    // reads are restored here.
    fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    unsigned char bytes[kStoredMessageHeaderSize];
    ssize_t got = read(fd.get(), bytes, sizeof bytes);
    StoredMessageHeader h;
    if (got < 0 || !DecodeStoredMessageHeader(bytes, static_cast<size_t>(got), h)) {
        logprintf(ctx_.run.log, "! %s is too short for a netmail message, passed over\n",
                  path_.c_str());
        ctx_.run.leftovers.Note();
        // Another run would find the same short file, so it does not hold back the quick-scan
        // time.
        return true;
    }
    if ((h.attribute & kAttrSent) != 0) return true;
    if ((h.attribute & kAttrHold) != 0 && !config.ExportAllMail) return true;
    uint16_t firstZone = config.AddrMap.empty() ? 0 : config.AddrMap.front().fido.zone;
    info_ = FidoMessageInfo{};
    // The zone is a first guess from AddrMap and the point is 0, until ReadKludges() finds better
    // values.
    info_.origin = FtnAddress{firstZone, h.origNet, h.origNode, 0};
    FtnAddress destination{0, h.destNet, h.destNode, 0};
    FidoStream stream(fd.get());
    if (!Match(stream, destination)) return true;

    info_.date = CopyCut(h.date, kMaxExportDate);
    info_.toName = CopyCut(h.toName, kMaxText);
    info_.fromName = CopyCut(h.fromName, kMaxText);
    info_.subject = CopyCut(h.subject, kMaxText);
    info_.fileAttached = (h.attribute & kAttrFileAttached) != 0;
    // The context is shared by all sources of the run, so attachments of an earlier message must
    // not carry over.
    ctx_.attachList.clear();
    ctx_.announcedEntry = -1;
    if (info_.fileAttached) {
        std::string_view subject = info_.subject;
        size_t pos = 0;
        // Splits the subject at spaces, runs of them counting as one: "a.pkt  b.zip" gives two
        // entries. Words beyond kMaxAttachments are ignored.
        while (pos < subject.size() && ctx_.attachList.size() < kMaxAttachments) {
            while (pos < subject.size() && subject[pos] == ' ') pos++;
            size_t start = pos;
            while (pos < subject.size() && subject[pos] != ' ') pos++;
            std::string word(subject.substr(start, pos - start));
            if (!word.empty()) ctx_.attachList.push_back({AttachStateOf(word), word});
        }
    }
    const FtnAddress &o = info_.origin;
    const FtnAddress &d = destination;
    char origin[16] = "", dest[16] = "";
    if (o.point != 0) std::snprintf(origin, sizeof origin, ".%u", unsigned{o.point});
    if (d.point != 0) std::snprintf(dest, sizeof dest, ".%u", unsigned{d.point});
    logprintf(ctx_.run.log, "Exporting netmail message from %u:%u/%u%s to %u:%u/%u%s\n",
              unsigned{o.zone}, unsigned{o.net}, unsigned{o.node}, origin, unsigned{d.zone},
              unsigned{d.net}, unsigned{d.node}, dest);
    // Match() has read into the text, and the conversion needs it from its first kludge line.
    stream.Seek(kStoredMessageHeaderSize);
    bool complete = ConvertMessage(ctx_, stream, info_, true) != ConvertResult::Failed;
    for (AttachEntry &entry : ctx_.attachList) {
        // After the first failure the remaining packets are left alone, as the whole message will
        // be tried again.
        if (!complete || entry.state != AttachState::PacketPending) continue;
        std::string path(AttachPath(entry.line));
        PacketFileResult result = ExportPacketFile(ctx_, path, false);
        // An exported packet is removed only at settling. A missing one does not count as a
        // failure, while any other result keeps the netmail for the next run.
        if (result == PacketFileResult::Exported)
            ctx_.ledger.RemoveWhenSettled(path);
        else if (result != PacketFileResult::Missing)
            complete = false;
        entry.state = AttachState::Done;
    }
    ctx_.attachList.clear();
    // The message keeps its unsent state, so the next run finds it again.
    if (!complete) return false;
    // The path is captured by value because the action may run after this pass is gone.
    ctx_.ledger.Add(SettlePhase::Index, [path = path_] { MarkSent(path); });
    if ((h.attribute & kAttrKillSent) != 0)
        ctx_.ledger.RemoveWhenSettled(path_);
    return true;
}

}  // namespace

void ScanNetmailDirectory(ExportContext &ctx) {
    const GatewayConfig &config = ctx.config;
    // The names are simply joined, so NetmailDir must end with a slash.
    std::string quickScan = config.NetmailDir + kQuickScanFile;
    uint32_t limit = config.QuickScan ? ReadQuickScanTime(quickScan) : 0;
    // Taken before the directory is listed. If the scan starts at 1000 and a message arrives at
    // 1003, after the listing, the next run's limit of 1000 still lets it through.
    auto scanStart = static_cast<uint32_t>(std::time(nullptr));
    DirectoryNames names;
    names.Load(config.NetmailDir);
    bool complete = true;
    for (const std::string &name : names.WithExtension("MSG")) {
        std::string path = config.NetmailDir + name;
        struct stat st {};
        // A file that vanished after the listing is simply passed over.
        if (stat(path.c_str(), &st) != 0) continue;
        // Strictly older: a file stamped in the very second the last scan started is looked at
        // again, since it may have arrived after the listing.
        if (static_cast<uint32_t>(st.st_mtime) < limit) continue;
        NetmailPass pass(ctx, path);
        if (!pass.Run()) complete = false;
        // Called after every file, also one that was not exported, to give the ledger its chance
        // to settle.
        ctx.AfterSource();
    }
    // The next quick scan starts where this one started, once every message
    // it exported is safe; a scan that left messages behind is not recorded.
    if (config.QuickScan && complete)
        ctx.ledger.Add(SettlePhase::Index, [quickScan, scanStart, &log = ctx.run.log] {
            // On failure the old time stays in force, so the next scan merely opens more files
            // than needed.
            if (!WriteQuickScanTime(quickScan, scanStart))
                logprintf(log, "! Can't write %s\n", quickScan.c_str());
        });
}

}  // namespace qv
