// attachment_reader_test.cpp - the attachment decoder behind the import's
// own line reader, on a message file with CR LF line ends: folded part
// headers, quoted-printable soft breaks, a base64 part, a UU block with
// trailing blanks, the closing boundary, and restored lines read back from
// the file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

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

std::string Crlf(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

TEST(AttachmentReader, CrLfMessageThroughTheLineReader) {
    qvtest::TempDir tmp;
    std::filesystem::create_directory(tmp / "in");
    qv::GatewayConfig config;
    config.InboundDir = tmp / "in/";
    config.DecodeDir = config.InboundDir;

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
    std::string path = tmp / "msg";
    qvtest::WriteFile(path, message);
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);

    qv::GatewayLog log;
    qv::AttachmentDecoder decoder(log);
    qv::AttachmentLineFilter filter(decoder);
    qv::ImportWork work;
    qv::SoupMessageSpan span{0, static_cast<int64_t>(message.size())};
    qv::AttachmentContext context = qv::MakeAttachmentContext(config, false, false, false, false);

    decoder.BeginPass(context, qv::DecodePass::Scan, nullptr);
    qv::ForEachImportLine(work.reader, filter, fd, span,
                          [](std::string_view, bool) { return true; });
    EXPECT_EQ("hello.txt uu.txt", decoder.AttachmentSubject());
    EXPECT_EQ("ISO-8859-1", decoder.Content().charset);

    Collect sink;
    sink.file = message;
    decoder.BeginPass(context, qv::DecodePass::Write, &sink);
    testing::internal::CaptureStderr();
    qv::ForEachImportLine(work.reader, filter, fd, span, [&](std::string_view line, bool header) {
        if (!header) sink.body.emplace_back(line);
        return true;
    });
    testing::internal::GetCapturedStderr();
    ::close(fd);

    std::vector<std::string> expected = {
        "Gr\xFC\xDF"
        "e, a long line with a soft break.",
        "[Quorvale decoded MIME-encoded file hello.txt (12 bytes)]\r\n",
        "",
        "[Quorvale decoded UU-encoded file uu.txt (12 bytes)]\r\n",
    };
    EXPECT_EQ(expected, sink.body);
    EXPECT_EQ("hello world\n", qvtest::ReadFile(config.InboundDir + "hello.txt"));
    EXPECT_EQ("hello world\n", qvtest::ReadFile(config.InboundDir + "uu.txt"));
    EXPECT_EQ("hello.txt uu.txt", decoder.AttachmentSubject());
}

}  // namespace
