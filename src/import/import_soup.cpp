// import_soup.cpp - the import driver: AREAS, message files, packets.

#include "import/import_soup.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "common/background_remover.h"
#include "common/limits.h"
#include "common/soup_index.h"
#include "common/soup_message.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "frame/ftn_options.h"
#include "frame/gateway_log.h"
#include "import/import_limits.h"
#include "import/inbound_packet.h"
#include "import/own_org_junk.h"
#include "import/read_import_message.h"
#include "import/resolve_import_message.h"
#include "import/write_import_message.h"

namespace qv {

namespace {

constexpr const char *kAreas = "AREAS";

// State of one message file.
struct MessageFile {
    std::string path;
    std::string area;
    SoupFormat format = SoupFormat::BinaryMail;
    ImportKind kind = ImportKind::Mail;
    UniqueFile file;
    int64_t size = 0;
    bool damaged = false;  // cannot be cut into messages: renamed
    bool keep = false;     // a packet could not be completed: kept for the next run
    ImportCounters counters;
};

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
          lists_(seams.lists ? *seams.lists : work_->noLists) {}

    void Run();

  private:
    void ProcessFile(MessageFile &mf);
    // False when the message could not be written (the file is kept).
    bool ProcessMessage(MessageFile &mf, const SoupMessageSpan &span, const std::tm &now);
    bool ClosePacket(MessageFile &mf);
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
    ImportCounters totals_;
    // Processed message files go while the next one is imported.
    BackgroundRemover remover_;
};

bool Importer::ClosePacket(MessageFile &mf) {
    if (!packet_.IsOpen()) return true;
    if (packet_.Close()) return true;
    logprintf(run_.log, "Error writing packet %s\n", packet_.Path().c_str());
    mf.keep = true;
    return false;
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
    int fd = fileno(mf.file.get());
    ImportCounters &counters = mf.counters;
    bool news = mf.kind == ImportKind::News;
    // The first pass learns the attachment names as if nothing were junk;
    // a failed Route password it learns itself at the end of the header.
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
        MakeAttachmentContext(config_, news, junk, msg_.ignoredText, msg_.wrongRoutePassword));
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
        msg_.partCount = CountImportParts(config_, work, msg_, decoderLines_, fd, span);
        bool written = WriteImportMessage(config_, work, msg_, decoderLines_, fd, span,
                                          packet_.Stream(), mf.kind, now);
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
    for (;;) {
        // The console line is redrawn only when the percentage changes.
        int percent = mf.size > 0 ? static_cast<int>(ftello(mf.file.get()) * 100 / mf.size) : 100;
        if (percent != shown) std::fprintf(stderr, "\r%d%%", percent);
        shown = percent;
        SoupMessageSpan span;
        SoupCutResult cut =
            CutSoupMessage(mf.file.get(), static_cast<char>(mf.format), mf.size, span);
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
                logprintf(run_.log, "Error writing packet %s\n", packet_.Path().c_str());
                fseeko(mf.file.get(), span.end, SEEK_SET);
                continue;
            }
        }
        if (!ProcessMessage(mf, span, now)) {
            // The packet is damaged: it goes, and the message file stays for
            // the next run, so no message is lost.
            logprintf(run_.log, "Error writing packet %s\n", packet_.Path().c_str());
            packet_.Discard();
            mf.keep = true;
            break;
        }
        fseeko(mf.file.get(), span.end, SEEK_SET);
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

void Importer::Run() {
    logprintf(run_.log, "Importing from Soup to PKT\n");
    std::string areasPath = config_.SoupDir + kAreas;
    UniqueFile areas(std::fopen(areasPath.c_str(), "r"));
    if (!areas) {
        logprintf(run_.log, "No AREAS found. Nothing to do.\n");
        return;
    }
    RotateReplyFile(run_, ReplyKind::Mail);
    RotateReplyFile(run_, ReplyKind::News);

    bool unknownFormat = false;
    long lineNumber = 0;
    std::string line;
    while (ReadSoupIndexLine(areas.get(), kMaxAreasLine, line)) {
        lineNumber++;
        SoupIndexLine index;
        if (!SplitSoupIndexLine(line, index)) {
            logprintf(run_.log, "Error in line %ld in %s\n", lineNumber, kAreas);
            continue;
        }
        MessageFile mf;
        mf.area = CopyCut(index.second, kMaxText);
        SoupKind kind;
        if (!ClassifySoupArea(index, mf.format, kind)) {
            logprintf(run_.log, "Unknown message format in line %ld in %s\n", lineNumber, kAreas);
            unknownFormat = true;
            continue;
        }
        mf.kind = kind == SoupKind::News ? ImportKind::News : ImportKind::Mail;
        if (lineNumber == 1) Console("\n");
        logprintf(run_.log, "Importing %s\n", mf.area.c_str());

        mf.path = config_.SoupDir + index.prefix + ".MSG";
        mf.file.reset(std::fopen(mf.path.c_str(), "rb"));
        if (!mf.file) {
            logprintf(run_.log, "Error reading %s\n", mf.path.c_str());
            continue;
        }
        struct stat st {};
        if (fstat(fileno(mf.file.get()), &st) == 0) mf.size = st.st_size;
        ProcessFile(mf);
        mf.file.Close();

        if (mf.damaged) {
            std::string bad = BadName(mf.path);
            if (!run_.options.test) std::rename(mf.path.c_str(), bad.c_str());
            logprintf(run_.log, "! Error in message file %s, renamed to %s\n", mf.path.c_str(),
                      bad.c_str());
            continue;
        }
        if (!mf.keep && !run_.options.test && (mf.counters.messages > 0 || mf.size == 0))
            remover_.Remove(mf.path);
        if (!run_.options.global) PrintCounters(run_, mf.counters);
        totals_.Add(mf.counters);
    }
    areas.Close();
    if (!run_.options.test && !unknownFormat) remover_.Remove(areasPath);
    // The files are gone before the run goes on.
    remover_.Finish();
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
