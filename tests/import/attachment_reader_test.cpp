// attachment_reader_test.cpp - the attachment decoder behind the import's
// own line reader, on a message file with CR LF line ends: folded part
// headers, quoted-printable soft breaks, a base64 part, a UU block with
// trailing blanks, the closing boundary, and restored lines read back from
// the file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "frame/gateway_config.h"
#include "frame/gateway_log.h"
#include "import/attachment_decoder.h"
#include "import/import_limits.h"
#include "import/import_work.h"
#include "import/read_import_message.h"
#include "import/text_pass.h"
#include "support/test_support.h"

namespace {

struct Collect : qv::AttachmentTextSink {
    std::vector<std::string> body;
    std::string file;
    void WriteAnnouncement(std::string_view text) override { body.push_back(std::string(text)); }
    void RestoreEncodedText(uint64_t begin, uint64_t end) override {
        body.push_back("R:" + file.substr(begin, end - begin));
    }
};

// A message file with the decoder and the import's line reader over it;
// decoded files go to the fixture's inbound.
class AttachmentReader : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(tmp_ / "in");
        config_.InboundDir = tmp_ / "in/";
        config_.DecodeDir = config_.InboundDir;
        filter_.SetContext(Context());
    }
    void TearDown() override {
        if (fd_ >= 0) ::close(fd_);
    }
    qv::AttachmentContext Context() const {
        return qv::MakeAttachmentContext(config_, false, false, false, false);
    }
    void Open(const std::string &message) {
        qvtest::WriteFile(tmp_ / "msg", message);
        fd_ = ::open((tmp_ / "msg").c_str(), O_RDONLY);
        ASSERT_GE(fd_, 0);
        span_ = {0, static_cast<int64_t>(message.size())};
    }

    qvtest::TempDir tmp_;
    qv::GatewayConfig config_;
    qv::GatewayLog log_;
    qv::AttachmentDecoder decoder_{log_};
    qv::AttachmentLineFilter filter_{decoder_};
    qv::ImportWork work_;
    int fd_ = -1;
    qv::SoupMessageSpan span_;
};

std::string Crlf(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

TEST_F(AttachmentReader, CrLfMessageThroughTheLineReader) {
    // "hello world\n" in base64 and in UU (the UU line ends in a blank that is data).
    std::string message = Crlf(
        "From: a@b.example\n"
        "Content-Type: multipart/mixed;\n"
        "  boundary=\"=_B\"\n"
        "\n"
        "--=_B\n"
        "Content-Type: text/plain; charset=\"ISO-8859-1\"\n"
        "Content-Transfer-Encoding: quoted-printable\n"
        "\n"
        "Gr=FC=DFe, a long line with a soft=\n"
        " break.\n"
        "--=_B\n"
        "Content-Type: application/octet-stream;\n"
        "\tname=\"hello.txt\"\n"
        "Content-Transfer-Encoding: base64\n"
        "\n"
        "aGVsbG8gd29ybGQK\n"
        "\n"
        "--=_B\n"
        "Content-Type: text/plain\n"
        "\n"
        "begin 644 uu.txt\n"
        ",:&5L;&\\@=V]R;&0* \n"
        "`\n"
        "end\n"
        "--=_B--\n"
        "epilogue\n");
    Open(message);
    qv::AttachmentContext context = Context();

    decoder_.BeginPass(context, qv::DecodePass::Scan, nullptr);
    qv::ForEachImportLine(work_.reader, filter_, fd_, span_,
                          [](std::string_view, bool) { return true; });
    EXPECT_EQ("hello.txt uu.txt", decoder_.AttachmentSubject());
    EXPECT_EQ("ISO-8859-1", decoder_.Content().charset);

    Collect sink;
    sink.file = message;
    decoder_.BeginPass(context, qv::DecodePass::Write, &sink);
    testing::internal::CaptureStderr();
    qv::ForEachImportLine(work_.reader, filter_, fd_, span_,
                          [&](std::string_view line, bool header) {
                              if (!header) sink.body.emplace_back(line);
                              return true;
                          });
    testing::internal::GetCapturedStderr();

    std::vector<std::string> expected = {
        "Gr\xFC\xDF"
        "e, a long line with a soft break.",
        "[Quorvale decoded MIME-encoded file hello.txt (12 bytes)]\r\n",
        "",
        "[Quorvale decoded UU-encoded file uu.txt (12 bytes)]\r\n",
    };
    EXPECT_EQ(expected, sink.body);
    EXPECT_EQ("hello world\n", qvtest::ReadFile(config_.InboundDir + "hello.txt"));
    EXPECT_EQ("hello world\n", qvtest::ReadFile(config_.InboundDir + "uu.txt"));
    EXPECT_EQ("hello.txt uu.txt", decoder_.AttachmentSubject());
}

// The text as a TextPass writes it, with "<INFO>" and "<NEXT>" marks.
class TextRecorder : public qv::TextSink {
  public:
    TextRecorder() : qv::TextSink(0) {}
    void InfoBlock() override {
        Drain();
        text += "<INFO>";
    }
    void NextPart() override {
        Drain();
        text += "<NEXT>";
    }
    std::string text;

  protected:
    void Deliver(std::string_view bytes) override { text.append(bytes); }
};

// Passes that take plain text lines in their own loop see, write and learn
// exactly what a pass over every line does: one that passes over them
// learns the same, one that writes them writes the same text (also when
// the text is split into parts).  The message has quoted-printable soft
// breaks before "begin 644", a later piece of a line too long for one
// piece that begins a UU block, runs of empty lines and long lines.
TEST_F(AttachmentReader, PassesThatTakePlainTextSeeTheSame) {
    std::string plain;
    for (int i = 0; i < 3000; i++)
        plain += i % 5 == 0 ? "\n" : "plain text, " + std::to_string(i) + "\n";
    std::string uu = ",:&5L;&\\@=V]R;&0*\n`\nend\n";
    std::string message =
        "From: a@b.example\n"
        "Content-Type: multipart/mixed; boundary=\"=_B\"\n"
        "\n"
        "--=_B\n"
        "Content-Type: text/plain; charset=us-ascii\n"
        "\n" +
        std::string("first\n") + std::string(qv::kMaxMessageLine, 'a') + "begin 644 piece.txt\n" +
        uu + plain + "begin 644 second.txt\n" + uu +
        "--=_B\n"
        "Content-Type: text/plain\n"
        "Content-Transfer-Encoding: quoted-printable\n"
        "\n" +
        plain + "soft=\nbegin 644 joined.txt\n" + uu + "caf=E9 au lait\n=\n\nsoft =  \nnext\n" +
        plain +
        "--=_B\n"
        "Content-Type: text/plain\n"
        "\n" +
        plain + "Content-Type: text/html; name=\"late.txt\"\n" + plain + "--=_B--\n";
    Open(message);
    enum Mode { kEveryLine, kPassOver, kWrite };
    struct Seen {
        std::string subject, charset, type, encoding, text;
        int lines = 0;  // lines that are not plain text
        long parts = 0;
    };
    auto pass = [&](Mode mode, uint32_t limit) {
        filter_.BeginPass(false, nullptr);
        TextRecorder sink;
        work_.text.Start({qv::StripKludgesKind::No, "", false, limit, {}}, &sink);
        Seen seen;
        qv::ForEachImportLine(
            work_.reader, filter_, fd_, span_,
            [&](std::string_view line, bool header) {
                seen.lines += !line.empty() && !qv::AttachmentLineFilter::PlainTextLine(line[0]);
                if (mode != kPassOver) work_.text.Line(line, header);
                return true;
            },
            [] {},
            [&](qv::MessageLineReader &reader) {
                if (mode == kEveryLine) return;
                reader.TakeLines(qv::AttachmentLineFilter::PlainTextLine,
                                 [&](std::string_view line) {
                                     return filter_.UnchangedText(line) &&
                                            (mode == kPassOver || work_.text.PlainLine(line));
                                 });
            });
        sink.Drain();
        seen.subject = decoder_.AttachmentSubject();
        seen.charset = decoder_.Content().charset;
        seen.type = decoder_.Content().contentType;
        seen.encoding = decoder_.Content().transferEncoding;
        seen.text = sink.text;
        seen.parts = work_.text.Parts();
        return seen;
    };
    for (uint32_t limit : {0u, 3000u}) {
        SCOPED_TRACE(limit);
        Seen all = pass(kEveryLine, limit);
        EXPECT_EQ("piece.txt second.txt", all.subject);
        for (Mode mode : {kPassOver, kWrite}) {
            Seen some = pass(mode, limit);
            EXPECT_EQ(all.subject, some.subject);
            EXPECT_EQ(all.charset, some.charset);
            EXPECT_EQ(all.type, some.type);
            EXPECT_EQ(all.encoding, some.encoding);
            EXPECT_EQ(all.lines, some.lines);
            if (mode == kWrite) {
                EXPECT_EQ(all.text, some.text);
                EXPECT_EQ(all.parts, some.parts);
            }
        }
        if (limit != 0) {
            EXPECT_GT(all.parts, 10);
        }
    }
}

}  // namespace
