// import_line_paths_fuzz.cpp - the import's fast line paths against its
// plain per-line path.  The same message goes through the one loop all
// passes share three times: with every line handed over one by one (the
// plain path), with plain text lines taken in the tight loop and written
// by TextPass::PlainLine (the second pass), and with them passed over (the
// first pass).  What is written (text and part count) and what is learnt
// (attachment subject, Content- values, lines that are not plain text)
// must be the same.  The first pass reads the message header itself; the
// later two get its lines from the reader's memory of the first, as the
// import's later passes do.  The first byte picks the split limit and
// whether StripKludges is on; the rest is the message.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/unique_fd.h"
#include "frame/gateway_config.h"
#include "frame/gateway_log.h"
#include "import/attachment_context.h"
#include "import/attachment_decoder.h"
#include "import/import_work.h"
#include "import/read_import_message.h"
#include "import/text_pass.h"

namespace {

namespace fs = std::filesystem;

class Recorder : public qv::TextSink {
  public:
    Recorder() : qv::TextSink(qv::TextSink::kMinBlock) {}
    void InfoBlock() override { text.append("<info>"); }
    void NextPart() override { text.append("<part>"); }
    std::string text;

  protected:
    void Deliver(std::string_view bytes) override { text.append(bytes); }
};

struct Seen {
    std::string text, subject, charset, type, encoding;
    long lines = 0, parts = 0;
    bool operator==(const Seen &) const = default;
};

const fs::path &WorkDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("qv_line_paths_fuzz." + std::to_string(getpid()));
        fs::create_directories(d / "in");
        return d;
    }();
    return dir;
}

enum class Mode { EveryLine, Write, PassOver };

Seen Pass(Mode mode, const qv::TextPassOptions &options, qv::ImportWork &work,
          qv::AttachmentDecoder &decoder, qv::AttachmentLineFilter &filter, int fd,
          const qv::SoupMessageSpan &span) {
    filter.BeginPass(false, nullptr);
    Recorder sink;
    work.text.Start(options, &sink);
    Seen seen;
    qv::ForEachImportLine(
        work.reader, filter, fd, span,
        [&](std::string_view line, bool header) {
            seen.lines += !line.empty() && !qv::AttachmentLineFilter::PlainTextLine(line[0]);
            if (mode != Mode::PassOver) work.text.Line(line, header);
            return !work.text.Truncated();
        },
        [] {},
        [&](qv::MessageLineReader &reader) {
            if (mode == Mode::EveryLine) return;
            reader.TakeLines(qv::AttachmentLineFilter::PlainTextLine, [&](std::string_view line) {
                return filter.UnchangedText(line) &&
                       (mode == Mode::PassOver || work.text.PlainLine(line));
            });
        });
    sink.Drain();
    seen.text = sink.text;
    seen.parts = work.text.Parts();
    seen.subject = decoder.AttachmentSubject();
    seen.charset = decoder.Content().charset;
    seen.type = decoder.Content().contentType;
    seen.encoding = decoder.Content().transferEncoding;
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    uint8_t choice = data[0];
    fs::path file = WorkDir() / "message";
    {
        qv::UniqueFile out(std::fopen(file.c_str(), "wb"));
        if (!out) std::abort();
        if (size > 1) std::fwrite(data + 1, 1, size - 1, out.get());
    }
    qv::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) std::abort();
    qv::SoupMessageSpan span{0, static_cast<int64_t>(size - 1)};

    static qv::GatewayConfig config = [] {
        qv::GatewayConfig c;
        c.InboundDir = (WorkDir() / "in").string() + "/";
        c.DecodeDir = c.InboundDir;
        return c;
    }();
    static qv::GatewayLog log;
    static qv::AttachmentDecoder decoder(log);
    static qv::AttachmentLineFilter filter(decoder);
    static qv::ImportWork work;
    work.reader.Forget();
    bool news = choice & 0x01;
    filter.SetContext(qv::MakeAttachmentContext(config, news, false, false, false));
    qv::TextPassOptions options;
    options.strip = choice & 0x02 ? qv::StripKludgesKind::Some : qv::StripKludgesKind::No;
    options.limit = choice & 0x04 ? 600u + 40u * (choice >> 3) : 0u;

    Seen every = Pass(Mode::EveryLine, options, work, decoder, filter, fd.get(), span);
    Seen write = Pass(Mode::Write, options, work, decoder, filter, fd.get(), span);
    Seen over = Pass(Mode::PassOver, options, work, decoder, filter, fd.get(), span);
    if (!(every == write)) std::abort();
    over.text = every.text;
    over.parts = every.parts;
    if (!(every == over)) std::abort();
    return 0;
}
