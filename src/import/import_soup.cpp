// import_soup.cpp - the import driver: AREAS, message files, packets.

#include "import/import_soup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/background_remover.h"
#include "common/background_syncer.h"
#include "common/durable.h"
#include "common/limits.h"
#include "common/soup_index.h"
#include "common/soup_message.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "frame/ftn_options.h"
#include "frame/gateway_log.h"
#include "frame/reply_files.h"
#include "import/areas_work.h"
#include "import/import_charsets.h"
#include "import/import_limits.h"
#include "import/inbound_packet.h"
#include "import/own_org_junk.h"
#include "import/read_import_message.h"
#include "import/resolve_import_message.h"
#include "import/temp_names.h"
#include "import/write_import_message.h"

namespace qv {

namespace {

constexpr const char *kAreas = "AREAS";
constexpr const char *kMessageFileSuffix = ".MSG";

// State of one message file.
struct MessageFile {
    std::string path;
    std::string area;
    SoupFormat format = SoupFormat::BinaryMail;
    ImportKind kind = ImportKind::Mail;
    UniqueFd fd;
    int64_t size = 0;
    bool damaged = false;  // cannot be cut into messages: renamed
    bool keep = false;     // not all of it could be written: kept for the next run
    ImportCounters counters;
    // Its complete packets, synced on the syncer's thread, named when the
    // file is finished.
    std::vector<SealedPacket> sealed;
    // Its line in AREAS, put back when the file is kept.
    long lineNumber = 0;
    std::string line;
};

// A message file name must stay within the SOUP folder: the prefix of an
// AREAS line is a plain file name, never a path.
bool SafePrefix(std::string_view prefix) {
    return !prefix.empty() && prefix.find_first_of("/\\") == std::string_view::npos &&
           prefix.find("..") == std::string_view::npos &&
           prefix.size() + std::strlen(kMessageFileSuffix) <= kMaxFileName;
}

void Console(const char *text) { std::fputs(text, stderr); }

std::string BadName(const std::string &path) {
    size_t dot = path.rfind('.');
    size_t slash = path.find_last_of("\\/");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ".BAD";
    return path.substr(0, dot) + ".BAD";
}

class Importer {
  public:
    Importer(GatewayRun &run, const ImportSeams &seams)
        : run_(run),
          config_(run.config),
          packetOptions_(GatewayPacketOptions(run.config)),
          decoder_(run.log),
          decoderLines_(decoder_),
          lists_(seams.lists ? *seams.lists : work_->noLists),
          charsets_(run.config) {
        work_->charsetsEnabled = charsets_.Enabled();
    }

    void Run();

  private:
    void RemoveLeftovers();
    // False when no index could be taken (nothing to do).
    bool OpenIndex(UniqueFile &index);
    // One AREAS line: its message file is imported, and finished now or,
    // when all of it was written, later together with the files after it.
    void ImportAreasLine(const std::string &line, long lineNumber, bool &unknownFormat);
    // The line stays in AREAS for the next run.
    void KeepLine(long lineNumber, const std::string &line);
    void ProcessFile(MessageFile &mf);
    // False when the message could not be written (the file is kept).
    bool ProcessMessage(MessageFile &mf, const SoupMessageSpan &span, const std::tm &now);
    // Ends the open packet; its sync starts on the syncer's thread.
    bool ClosePacket(MessageFile &mf);
    // Names the file's packets in order, each once it is synced; false
    // when one failed (the file is then kept).
    bool PublishPackets(MessageFile &mf);
    // Makes the names of the packets and decoded files durable; false
    // when that failed (the files that wait for it are then kept).
    bool SyncOutput();
    // Once the file's outputs are named and `synced`, it is removed (or
    // renamed when damaged); else its line stays in AREAS.  False for a
    // damaged file: its messages are told apart from the statistics.
    bool FinishFile(MessageFile &mf, bool synced);
    // Finishes the files that wait, in their order, with one sync of the
    // folders for all of them.
    void FinishPending();
    void RenameDamaged(MessageFile &mf);
    void PrintMailLine();

    GatewayRun &run_;
    const GatewayConfig &config_;
    const PacketWriterOptions packetOptions_;
    std::unique_ptr<ImportWork> work_ = std::make_unique<ImportWork>();
    ImportMessage msg_;
    InboundPacket packet_;
    AttachmentDecoder decoder_;
    AttachmentLineFilter decoderLines_;
    ImportListHooks &lists_;
    ImportCharsets charsets_;
    ImportCounters totals_;
    AreasFiles areas_;
    // AREAS lines to put back, by line number.
    std::map<long, std::string> keep_;
    // Packets are synced while the next message files are imported; the
    // files whose outputs are on their way wait here to be finished.
    BackgroundSyncer syncer_;
    std::vector<MessageFile> pending_;
    int64_t pendingBytes_ = 0;
    // Processed message files go while the next one is imported.
    BackgroundRemover remover_;
};

bool Importer::ClosePacket(MessageFile &mf) {
    SealedPacket sealed;
    if (packet_.Seal(syncer_, sealed)) {
        if (!sealed.Empty()) mf.sealed.push_back(std::move(sealed));
        return true;
    }
    logprintf(run_.log, "Error writing packet %s: %s\n", packet_.Path().c_str(),
              std::strerror(packet_.Error()));
    mf.keep = true;
    return false;
}

bool Importer::PublishPackets(MessageFile &mf) {
    bool ok = true;
    for (SealedPacket &sealed : mf.sealed) {
        if (!ok) {
            // Its messages stay in the kept file: the packet goes.
            syncer_.Wait(sealed.ticket);
            unlink(sealed.tempPath.c_str());
            continue;
        }
        if (packet_.Publish(syncer_, sealed)) continue;
        logprintf(run_.log, "Error writing packet %s: %s\n", sealed.finalPath.c_str(),
                  std::strerror(packet_.Error()));
        mf.keep = true;
        ok = false;
    }
    mf.sealed.clear();
    return ok;
}

bool Importer::SyncOutput() {
    // Packets and decoded files were synced before they were named; their
    // names in the folders are synced once for the files finished together.
    for (const std::string *dir : {&config_.InboundDir, &config_.DecodeDir}) {
        if (dir->empty() || (dir == &config_.DecodeDir && *dir == config_.InboundDir)) continue;
        if (!SyncDirectoryOf(*dir + ".")) {
            int error = errno;
            logprintf(run_.log, "Error writing to %s: %s\n", dir->c_str(), std::strerror(error));
            return false;
        }
    }
    return true;
}

void Importer::PrintMailLine() {
    Console("\r");
    std::string line = "- from " + msg_.senderAddress;
    if (!EqualsNoCase(msg_.senderName, msg_.senderAddress)) line += " (" + msg_.senderName + ")";
    line += " to " + msg_.recipientAddress;
    if (!EqualsNoCase(msg_.recipientName, msg_.recipientAddress))
        line += " (" + msg_.recipientName + ")";
    if (!msg_.furtherRecipients.empty()) line += " et al.";
    logprintf(run_.log, "%s\n", line.c_str());
}

bool Importer::ProcessMessage(MessageFile &mf, const SoupMessageSpan &span, const std::tm &now) {
    ImportWork &work = *work_;
    int fd = mf.fd.get();
    ImportCounters &counters = mf.counters;
    bool news = mf.kind == ImportKind::News;
    // The first pass learns the attachment names as if nothing were junk;
    // a failed Route password it learns itself at the end of the header.
    decoderLines_.StartMessage();
    decoderLines_.SetContext(MakeAttachmentContext(config_, news, false, false, false));
    ReadImportMessage(config_, work, msg_, decoderLines_, fd, span, mf.area, mf.kind);
    ResolveImportMessage(run_, work, msg_, lists_, counters);
    bool drop = CheckOwnOrgAndJunk(config_, news, msg_, work.mailingListMatched, counters.junk) ==
                JunkDispatch::Drop;
    bool junk = msg_.junkReason != JunkReason::None;
    if (junk) {
        // A junk message keeps its attachments as text: no file-attach subject.
        msg_.attachSubject.clear();
        msg_.hasFiles = false;
    }
    decoderLines_.SetContext(
        MakeAttachmentContext(config_, news, junk, msg_.ignoredText, msg_.wrongRoutePassword,
                              config_.SecureInbound && !TrustedSender(config_, msg_, mf.kind)));
    if (!drop && !junk && msg_.listCommand != ListCommand::None) {
        lists_.Command(msg_.listIndex, msg_.listCommand, msg_, counters);
        counters.listCmd++;
        drop = true;
    }
    if (!drop && !junk && work.toListAddress) {
        counters.listMsg++;
        drop = !lists_.Distribute(msg_.listIndex, fd, msg_.bodyStart, span.end, msg_, counters) ||
               msg_.targetArea.empty();
    }
    if (!drop) {
        if (work.mailingListMatched) counters.lists++;
        if (msg_.ownOrg) counters.ownOrg++;
        if (msg_.ignoredText) counters.ignTxt++;
        if (!work.mailingListMatched && !msg_.ownOrg && !msg_.ignoredText && !junk &&
            !work.toListAddress) {
            if (msg_.kind == ImportKind::News) {
                counters.news++;
            } else {
                counters.mail++;
                if (run_.options.verbose) PrintMailLine();
            }
        }
        charsets_.Prepare(msg_, work.recipientNameFromSettings, work.transcoder);
        // Rendered HTML is UTF-8 for a transcoder, else in its part's charset.
        decoderLines_.SetTextUtf8(work.transcoder.Active());
        msg_.partCount = CountImportParts(config_, work, msg_, decoderLines_, fd, span);
        bool written = WriteImportMessage(config_, work, msg_, decoderLines_, fd, span,
                                          packet_.Output(), mf.kind, now);
        counters.files += decoder_.FilesAnnounced();
        if (!written) return false;
    }
    counters.messages++;
    packet_.CountMessage();
    return true;
}

void Importer::ProcessFile(MessageFile &mf) {
    // The descriptor may be the number an earlier message file had.
    work_->reader.Forget();
    work_->restoreReader.Forget();
    std::tm now = LocalNow();
    int shown = -1;
    SoupFileCursor file(mf.fd.get());
    for (;;) {
        // The console line is redrawn only when the percentage changes.
        int percent = mf.size > 0 ? static_cast<int>(file.Offset() * 100 / mf.size) : 100;
        if (percent != shown) std::fprintf(stderr, "\r%d%%", percent);
        shown = percent;
        SoupMessageSpan span;
        SoupCutResult cut = CutSoupMessage(file, static_cast<char>(mf.format), mf.size, span);
        if (file.Error() != 0) {
            // A read error is no end of the file: what is left of it, and
            // the packet with its first messages, wait for the next run.
            logprintf(run_.log, "Error reading %s: %s\n", mf.path.c_str(),
                      std::strerror(file.Error()));
            packet_.Discard();
            mf.keep = true;
            break;
        }
        if (cut == SoupCutResult::End) break;
        if (cut != SoupCutResult::Message) {
            mf.damaged = true;
            break;
        }
        bool full = config_.MaxPKTSize != 0 && packet_.IsOpen() &&
                    static_cast<unsigned long>(packet_.Size()) / 1024 + 2 >= config_.MaxPKTSize;
        if (!packet_.IsOpen() || full) {
            if (!ClosePacket(mf)) break;
            if (!packet_.Create(config_.InboundDir, packetOptions_, now)) {
                // The message cannot be written: the file stays for the
                // next run, so no message is lost.
                logprintf(run_.log, "Error writing packet %s: %s\n", packet_.Path().c_str(),
                          std::strerror(packet_.Error()));
                mf.keep = true;
                break;
            }
        }
        if (!ProcessMessage(mf, span, now)) {
            // The packet is damaged: it goes, and the message file stays for
            // the next run, so no message is lost.
            if (work_->reader.ReadFailed())
                logprintf(run_.log, "Error reading %s\n", mf.path.c_str());
            else
                logprintf(run_.log, "Error writing packet %s: %s\n", packet_.Path().c_str(),
                          std::strerror(packet_.Output().Error()));
            packet_.Discard();
            mf.keep = true;
            break;
        }
        file.MoveTo(span.end);
    }
    // List changes, their replies and list copies are on the disk before
    // the file may go.
    if (!lists_.FinishFile(mf.counters) && !mf.keep) {
        logprintf(run_.log, "! Message file %s kept for the next run\n", mf.path.c_str());
        mf.keep = true;
    }
    ClosePacket(mf);
    Console("\r");
}

void PrintCounters(GatewayRun &run, const ImportCounters &c) {
    logprintf(run.log, "-> %ld message(s) imported\n", c.messages);
    logprintf(run.log, "mail: %-5ld     news: %-5ld     lists: %-5ld    junk: %-5ld\n", c.mail,
              c.news, c.lists, c.junk);
    logprintf(run.log, "personal: %-5ld own org: %-5ld  files: %-5ld    ign/txt: %-5ld\n",
              c.personal, c.ownOrg, c.files, c.ignTxt);
    if (run.config.ListConfigCount > 0)
        logprintf(run.log, "listmsg: %-5ld  listcmd: %-5ld  reply: %-5ld\n", c.listMsg, c.listCmd,
                  c.reply);
}

void Importer::RemoveLeftovers() {
    long removed = RemoveImportTempFiles(config_.InboundDir);
    if (!config_.DecodeDir.empty() && config_.DecodeDir != config_.InboundDir)
        removed += RemoveImportTempFiles(config_.DecodeDir);
    if (removed > 0)
        logprintf(run_.log, "! Removed %ld temporary file(s) left by an interrupted run\n",
                  removed);
    // List replies are written under temporary names too.
    RemoveStaleReplyFiles(run_);
}

bool Importer::OpenIndex(UniqueFile &index) {
    // In test mode AREAS is only read; otherwise it is taken under its
    // work name first, so that no line is forgotten when the run stops.
    std::string path = areas_.areas;
    if (!run_.options.test) {
        int error = 0;
        switch (TakeAreas(areas_, error)) {
            case AreasTake::Missing:
                return false;
            case AreasTake::Failed:
                logprintf(run_.log, "Error: can't take %s for the import: %s\n",
                          areas_.areas.c_str(), std::strerror(error));
                run_.leftovers.Note();
                return false;
            case AreasTake::Taken:
                break;
        }
        path = areas_.work;
    }
    index.reset(std::fopen(path.c_str(), "r"));
    if (!index && run_.options.test) return false;
    if (!index) {
        int error = errno;
        logprintf(run_.log, "Error reading %s: %s\n", path.c_str(), std::strerror(error));
    }
    return static_cast<bool>(index);
}

void Importer::KeepLine(long lineNumber, const std::string &line) {
    keep_[lineNumber] = line;
    run_.leftovers.Note();
}

bool Importer::FinishFile(MessageFile &mf, bool synced) {
    if (!synced) mf.keep = true;
    if (mf.damaged && !mf.keep) {
        RenameDamaged(mf);
        if (mf.keep) KeepLine(mf.lineNumber, mf.line);
        return false;
    }
    if (mf.keep) {
        logprintf(run_.log, "! Message file %s kept for the next run\n", mf.path.c_str());
        KeepLine(mf.lineNumber, mf.line);
    } else if (!run_.options.test && (mf.counters.messages > 0 || mf.size == 0)) {
        remover_.Remove(mf.path);
    }
    return true;
}

void Importer::FinishPending() {
    if (pending_.empty()) return;
    bool any = false;  // a file that may go once the folders are synced
    for (MessageFile &mf : pending_)
        if (PublishPackets(mf)) any = true;
    bool synced = !any || SyncOutput();
    for (MessageFile &mf : pending_) FinishFile(mf, synced);
    pending_.clear();
    pendingBytes_ = 0;
}

void Importer::RenameDamaged(MessageFile &mf) {
    run_.leftovers.Note();
    std::string bad = BadName(mf.path);
    if (!run_.options.test && std::rename(mf.path.c_str(), bad.c_str()) != 0) {
        int error = errno;
        logprintf(run_.log, "! Error in message file %s, can't rename it to %s: %s\n",
                  mf.path.c_str(), bad.c_str(), std::strerror(error));
        mf.keep = true;
    } else {
        logprintf(run_.log, "! Error in message file %s, renamed to %s\n", mf.path.c_str(),
                  bad.c_str());
    }
    // What came before the damage is in the packets.
    logprintf(run_.log, "! %ld message(s) imported from %s before the error\n",
              mf.counters.messages, mf.path.c_str());
}

void Importer::ImportAreasLine(const std::string &line, long lineNumber, bool &unknownFormat) {
    SoupIndexLine index;
    if (!SplitSoupIndexLine(line, index)) {
        logprintf(run_.log, "Error in line %ld in %s\n", lineNumber, kAreas);
        return;
    }
    MessageFile mf;
    mf.area = CopyCut(index.second, kMaxText);
    SoupKind kind;
    if (!ClassifySoupArea(index, mf.format, kind)) {
        logprintf(run_.log, "Unknown message format in line %ld in %s\n", lineNumber, kAreas);
        unknownFormat = true;
        KeepLine(lineNumber, line);
        return;
    }
    if (!SafePrefix(index.prefix)) {
        logprintf(run_.log, "! Unsafe message file name in line %ld in %s, line left alone\n",
                  lineNumber, kAreas);
        KeepLine(lineNumber, line);
        return;
    }
    mf.kind = kind == SoupKind::News ? ImportKind::News : ImportKind::Mail;
    if (lineNumber == 1) Console("\n");
    logprintf(run_.log, "Importing %s\n", mf.area.c_str());

    mf.path = config_.SoupDir + index.prefix + kMessageFileSuffix;
    mf.fd.reset(open(mf.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!mf.fd) {
        int error = errno;
        logprintf(run_.log, "Error reading %s: %s\n", mf.path.c_str(), std::strerror(error));
        // A file that is not there holds nothing to keep its line for.
        if (error != ENOENT) KeepLine(lineNumber, line);
        return;
    }
    struct stat st {};
    if (fstat(mf.fd.get(), &st) == 0) mf.size = st.st_size;
    ProcessFile(mf);
    mf.fd.Close();
    mf.lineNumber = lineNumber;
    mf.line = line;

    // Files are finished in the order of AREAS, those before this one
    // first; their packets were synced while this one was imported.
    bool written = !mf.keep && !mf.damaged;
    if (!written || pendingBytes_ >= kFinishBatchBytes) FinishPending();
    if (!written) {
        PublishPackets(mf);
        if (!FinishFile(mf, mf.keep || SyncOutput())) return;
    }
    if (!run_.options.global) PrintCounters(run_, mf.counters);
    totals_.Add(mf.counters);
    // A file written completely waits for its packets' syncs while the
    // next ones are imported.
    if (written) {
        pendingBytes_ += mf.size;
        pending_.push_back(std::move(mf));
    }
}

void Importer::Run() {
    logprintf(run_.log, "Importing from Soup to PKT\n");
    RemoveLeftovers();
    areas_ = AreasFilesOf(config_.SoupDir);
    UniqueFile index;
    if (!OpenIndex(index)) {
        logprintf(run_.log, "No AREAS found. Nothing to do.\n");
        return;
    }
    RotateReplyFile(run_, ReplyKind::Mail);
    RotateReplyFile(run_, ReplyKind::News);

    bool unknownFormat = false;
    long lineNumber = 0;
    std::string line;
    while (ReadSoupIndexLine(index.get(), kMaxAreasLine, line)) {
        lineNumber++;
        ImportAreasLine(line, lineNumber, unknownFormat);
    }
    index.Close();
    FinishPending();
    // The files are gone, and their removal is on the disk, before the
    // index that lists them goes.
    remover_.Finish();
    std::vector<std::string> keep;
    for (auto &[number, kept] : keep_) keep.push_back(std::move(kept));
    if (!run_.options.test) {
        int error = 0;
        if (!SyncDirectoryOf(areas_.work) || !PutBackAreas(areas_, keep, error)) {
            if (error == 0) error = errno;
            logprintf(run_.log, "Error writing %s: %s\n", areas_.areas.c_str(),
                      std::strerror(error));
            run_.leftovers.Note();
        }
    }
    if (!config_.SeparateMSG) {
        RotateReplyFile(run_, ReplyKind::Mail);
        RotateReplyFile(run_, ReplyKind::News);
    }
    if (totals_.messages == 0)
        logprintf(run_.log, "No inbound messages found. Nothing to do.\n");
    else if (run_.options.global)
        PrintCounters(run_, totals_);
}

}  // namespace

void PrintImportStatistics(GatewayRun &run, const ImportCounters &counters) {
    PrintCounters(run, counters);
}

void ImportSoup(GatewayRun &run, const ImportSeams &seams) {
    Importer importer(run, seams);
    importer.Run();
}

}  // namespace qv
