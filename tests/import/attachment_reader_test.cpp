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

#include "common/limits.h"
#include "frame/gateway_log.h"
#include "import/attachment_decoder.h"
#include "import/import_work.h"
#include "import/read_import_message.h"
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
    qv::ForEachImportLine(work_.reader, filter_, fd_, span_, [&](std::string_view line, bool header) {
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

// A pass that passes over plain text sees every line that matters to the
// decoder: the decoder learns the same as in a pass over every line, also
// where quoted-printable soft breaks join lines and where a line too long
// for one piece has a later piece that begins a UU block.
TEST_F(AttachmentReader, PassingOverPlainTextLearnsTheSame) {
    std::string plain;
    for (int i = 0; i < 3000; i++) plain += i % 5 == 0 ? "\n" : "plain text, " + std::to_string(i) + "\n";
    std::string uu = ",:&5L;&\\@=V]R;&0*\n`\nend\n";
    std::string message =
        "From: a@b.example\n"
        "Content-Type: multipart/mixed; boundary=\"=_B\"\n"
        "\n"
        "--=_B\n"
        "Content-Type: text/plain; charset=us-ascii\n"
        "\n" +
        std::string("first\n") + std::string(qv::kMaxMessageLine, 'a') + "begin 644 piece.txt\n" + uu + plain +
        "begin 644 second.txt\n" + uu +
        "--=_B\n"
        "Content-Type: text/plain\n"
        "Content-Transfer-Encoding: quoted-printable\n"
        "\n" +
        plain + "soft=\nbegin 644 joined.txt\n" + uu + plain +
        "--=_B\n"
        "Content-Type: text/plain\n"
        "\n" +
        plain + "Content-Type: text/html; name=\"late.txt\"\n" + plain + "--=_B--\n";
    Open(message);
    struct Learned {
        std::string subject, charset, type, encoding, attachName;
        int lines = 0;
    };
    auto pass = [&](bool passOver) {
        filter_.BeginPass(false, nullptr);
        Learned learned;
        qv::ForEachImportLine(
            work_.reader, filter_, fd_, span_,
            [&](std::string_view line, bool) {
                learned.lines += !line.empty() && !qv::AttachmentLineFilter::PlainTextLine(line[0]);
                return true;
            },
            [] {}, &passOver);
        learned.subject = decoder_.AttachmentSubject();
        learned.charset = decoder_.Content().charset;
        learned.type = decoder_.Content().contentType;
        learned.encoding = decoder_.Content().transferEncoding;
        return learned;
    };
    Learned all = pass(false), some = pass(true);
    EXPECT_EQ("piece.txt second.txt", all.subject);
    EXPECT_EQ(all.subject, some.subject);
    EXPECT_EQ(all.charset, some.charset);
    EXPECT_EQ(all.type, some.type);
    EXPECT_EQ(all.encoding, some.encoding);
    EXPECT_EQ(all.lines, some.lines);
}

}  // namespace
