// read_import_message_test.cpp - the first pass learns the same from a
// message whether or not it may stop reading the body early: Content
// values that only a later MIME part carries, decoded attachment names at
// the end of a mail, quote addressing and the body junk scan.

#include "import/read_import_message.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "frame/gateway_config.h"
#include "frame/gateway_log.h"
#include "import/attachment_decoder.h"
#include "support/test_support.h"

namespace {

// Plain text lines that push what follows well beyond the read-ahead.
std::string Filler() {
    std::string text;
    for (int i = 0; i < 3000; i++)
        text += "Some ordinary text of a long article, line " + std::to_string(i) + ".\n";
    return text;
}

struct FirstPass {
    qv::ImportMessage msg;
    bool bodyNamesSender = false;
};

FirstPass RunFirstPass(const qv::GatewayConfig &config, const std::string &message,
                       qv::ImportKind kind) {
    qvtest::TempDir tmp;
    std::string path = tmp / "msg";
    qvtest::WriteFile(path, message);
    int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    qv::GatewayLog log;
    qv::AttachmentDecoder decoder(log);
    qv::AttachmentLineFilter filter(decoder);
    bool news = kind == qv::ImportKind::News;
    filter.SetContext(qv::MakeAttachmentContext(config, news, false, false, false));
    qv::ImportWork work;
    FirstPass out;
    qv::SoupMessageSpan span{0, static_cast<int64_t>(message.size())};
    qv::ReadImportMessage(config, work, out.msg, filter, fd, span, news ? "misc.test" : "", kind);
    out.bodyNamesSender = work.bodyNamesSender;
    ::close(fd);
    return out;
}

TEST(ReadImportMessage, LearnsFromTheWholeBodyWhileItCan) {
    qvtest::TempDir tmp;
    qv::GatewayConfig config;
    config.InboundDir = tmp / "";
    config.DecodeDir = config.InboundDir;
    const std::string head =
        "From: Anna Berg <anna@node.example>\n"
        "Newsgroups: misc.test\n"
        "Subject: test\n";
    const std::string fullMime =
        "Content-Type: text/plain; charset=ISO-8859-1\n"
        "Content-Transfer-Encoding: 8bit\n";

    // Nothing after the first body line matters: the other values stand.
    FirstPass plain = RunFirstPass(config,
                                   head + fullMime + "\nFrom: the real sender\n" + Filler() +
                                       "Content-Type: text/html; charset=UTF-8\n",
                                   qv::ImportKind::News);
    EXPECT_TRUE(plain.bodyNamesSender);
    EXPECT_EQ("ISO-8859-1", plain.msg.charset);
    EXPECT_EQ("text/plain; charset=ISO-8859-1", plain.msg.contentType);
    EXPECT_EQ("8bit", plain.msg.contentTransferEncoding);

    // The charset comes only with a part far down the body.
    FirstPass late = RunFirstPass(config,
                                  head +
                                      "Content-Type: multipart/mixed; boundary=\"=_B\"\n"
                                      "Content-Transfer-Encoding: 7bit\n\nfirst line\n" +
                                      Filler() +
                                      "--=_B\n"
                                      "Content-Type: text/plain; charset=UTF-8\n\ntext\n--=_B--\n",
                                  qv::ImportKind::News);
    EXPECT_FALSE(late.bodyNamesSender);
    EXPECT_EQ("UTF-8", late.msg.charset);

    // A mail's attachment at the end names the file-attach subject.
    std::string mail = head + "Content-Type: multipart/mixed; boundary=\"=_B\"\n" +
                       "Content-Transfer-Encoding: 7bit\n\n--=_B\n" + fullMime + "\ntext\n" +
                       Filler() +
                       "--=_B\n"
                       "Content-Type: application/octet-stream; name=\"hello.txt\"\n"
                       "Content-Transfer-Encoding: base64\n\naGVsbG8gd29ybGQK\n--=_B--\n";
    FirstPass attached = RunFirstPass(config, mail, qv::ImportKind::Mail);
    EXPECT_EQ("hello.txt", attached.msg.attachSubject);
    EXPECT_TRUE(attached.msg.hasFiles);

    // Body junk at the end of a mail.
    config.JunkStr.push_back({qv::JunkCategoryKind::Email, "make money fast"});
    FirstPass junk =
        RunFirstPass(config, head + fullMime + "\nhello\n" + Filler() + "Make Money Fast\n",
                     qv::ImportKind::Mail);
    EXPECT_EQ(qv::JunkReason::Body, junk.msg.junkReason);
}

}  // namespace
