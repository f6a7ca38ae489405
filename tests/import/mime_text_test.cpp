// mime_text_test.cpp - MimeText Plain as a pass over a message sees it:
// the lines handed on (header or body) for alternatives in either order,
// nested multiparts, HTML only, base64 and quoted-printable text parts, an
// empty plain alternative, unquoted and unterminated boundaries, a part
// too large to render, and the same messages with MimeText Raw.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "frame/gateway_config.h"
#include "frame/gateway_log.h"
#include "import/attachment_decoder.h"
#include "import/import_limits.h"
#include "import/import_work.h"
#include "import/read_import_message.h"
#include "support/test_support.h"

namespace {

using Lines = std::vector<std::string>;

// The lines a first pass hands on after the message header ("H:" header,
// "B:" body), after the outline when `plain`.
Lines Shown(const std::string &message, bool plain, std::vector<std::string> *charsets = nullptr) {
    qvtest::TempDir tmp;
    qvtest::WriteFile(tmp / "msg", message);
    // The pass reads from a descriptor and a span, so the message has to be a real file.
    int fd = ::open((tmp / "msg").c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    qv::GatewayConfig config;
    config.InboundDir = tmp / "";
    config.DecodeDir = config.InboundDir;
    config.MimeText = plain ? qv::MimeTextKind::Plain : qv::MimeTextKind::Raw;
    qv::GatewayLog log;
    qv::AttachmentDecoder decoder(log);
    qv::AttachmentLineFilter filter(decoder);
    filter.SetContext(qv::MakeAttachmentContext(config, false, false, false, false));
    qv::ImportWork work;
    // Covers the whole file, which holds nothing but this message.
    qv::SoupMessageSpan span{0, static_cast<int64_t>(message.size())};
    filter.StartMessage();
    // The outline has to come before the pass. With the HTML part first, its note is handed on
    // before the plain text is reached, so the choice between them must already be made.
    if (plain) qv::OutlineMimeParts(work, filter, fd, span);
    filter.BeginPass(false, nullptr);
    Lines lines;
    // Becomes true at the blank line that ends the message header and stays true, so that the
    // headers of later parts are collected as "H:" lines.
    bool body = false;
    qv::ForEachImportLine(work.reader, filter, fd, span, [&](std::string_view line, bool header) {
        if (header && line.empty()) body = true;
        // Drops the message header and also the blank line that ends each part header. Blank body
        // lines come with header false and are kept as "B:".
        if (!body || (header && line.empty())) return true;
        lines.push_back((header ? "H:" : "B:") + std::string(line));
        // The charset is asked for while the line is being handed on, because it can change from
        // one part to the next. Header lines add no entry, so the indexes of the two vectors agree
        // only when no "H:" line is shown.
        if (charsets && !header) charsets->push_back(std::string(filter.TextCharset()));
        return true;
    });
    ::close(fd);
    return lines;
}

// Ends without a blank line: each message adds its own Content-Type and then the blank line that
// closes the header.
const std::string kHead = "From: ann@example.org\nMIME-Version: 1.0\n";

// Both parts must end with a newline, or the boundary after them would not start a line. The text
// before the first boundary and after the last one lies outside every part. Plain shows neither,
// Raw shows only the first.
std::string Alternative(const std::string &first, const std::string &second) {
    return kHead + "Content-Type: multipart/alternative; boundary=\"B1\"\n\n" +
           "This is a multi-part message in MIME format.\n--B1\n" + first + "--B1\n" + second +
           "--B1--\nepilogue\n";
}

// The body ends with an additional blank line, so it gives four lines: "Hi,", an empty one, "plain
// text." and another empty one. That last one is the "B:" before the next part in the expected
// lists.
const std::string kPlainPart =
    "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 7bit\n\nHi,\n\nplain "
    "text.\n\n";
// The "=" at the line end is a soft line break of quoted-printable. Decoding joins the two lines
// into "html text.", which shows that decoding comes before the text is split into lines for the
// reader.
const std::string kHtmlPart =
    "Content-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
    "<html><body><p>Hi,</p><p>html =\ntext.</p></body></html>\n";

// The rows share a few rules. A text/plain alternative with content wins wherever it stands, then
// HTML, and each one passed over leaves a single note at its own place. Text shown as the message
// loses its part header, while a named attachment or an image keeps it as "H:" lines. Base64 data
// of attachments is not handed on as text. An alternative that is a multipart of its own is passed
// over as a whole: its image leaves no header lines and only the HTML note appears.
TEST(MimeText, WhatEachMessageShows) {
    struct Row {
        const char *what;
        std::string message;
        // The expected lines in order, with the prefixes that Shown adds.
        Lines plain;
    } rows[] = {
        {"plain first", Alternative(kPlainPart, kHtmlPart),
         {"B:Hi,", "B:", "B:plain text.", "B:", "B:[HTML alternative omitted]"}},
        {"HTML first", Alternative(kHtmlPart, kPlainPart),
         {"B:[HTML alternative omitted]", "B:Hi,", "B:", "B:plain text.", "B:"}},
        {"HTML only",
         kHead + "Content-Type: text/html\nContent-Transfer-Encoding: quoted-printable\n\n"
                 "<p>caf=C3=A9 &amp; <a href=3D\"http://x.example/\">more</a></p><ul><li>one"
                 "</li><li>two</li></ul>\n",
         {"B:caf\xC3\xA9 & more <http://x.example/>", "B:", "B:* one", "B:* two"}},
        {"empty plain alternative",
         Alternative("Content-Type: text/plain\n\n\n", "Content-Type: text/html\n\n<b>bold</b>\n"),
         {"B:[text/plain alternative omitted]", "B:bold"}},
        {"mixed with an alternative and an attachment",
         kHead + "Content-Type: multipart/mixed; boundary=\"M\"\n\n--M\n"
                 "Content-Type: multipart/alternative; boundary=\"A\"\n\n--A\n" +
             kPlainPart + "--A\n" + kHtmlPart + "--A--\n\n--M\n" +
             "Content-Type: application/pdf; name=\"r.pdf\"\nContent-Transfer-Encoding: base64\n"
             "\nJVBERi0xLjQK\n--M--\n",
         {"B:Hi,", "B:", "B:plain text.", "B:", "B:[HTML alternative omitted]",
          "H:Content-Type: application/pdf; name=\"r.pdf\"",
          "H:Content-Transfer-Encoding: base64"}},
        {"related HTML with an image, no plain text",
         kHead + "Content-Type: multipart/alternative; boundary=A\n\n--A\n"
                 "Content-Type: multipart/related; boundary=R\n\n--R\n"
                 "Content-Type: text/html\n\n<p>see picture</p>\n--R\n"
                 "Content-Type: image/png\nContent-Transfer-Encoding: base64\n\niVBORw0K\n--R--\n"
                 "--A\nContent-Type: text/enriched\n\n<bold>x</bold>\n--A--\n",
         {"B:see picture", "H:Content-Type: image/png", "H:Content-Transfer-Encoding: base64",
          "B:[text/enriched alternative omitted]"}},
        {"plain text beside a related HTML alternative",
         kHead + "Content-Type: multipart/alternative; boundary=A\n\n--A\n" + kPlainPart +
             "--A\nContent-Type: multipart/related; boundary=R\n\n--R\n" + kHtmlPart +
             "--R\nContent-Type: image/png\nContent-Transfer-Encoding: base64\n\niVBORw0K\n"
             "--R--\n--A--\n",
         {"B:Hi,", "B:", "B:plain text.", "B:", "B:[HTML alternative omitted]"}},
        {"base64 text part",
         kHead + "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\n"
                 "SGVsbG8sCgp0aGVyZSDDqQo=\n",
         {"B:Hello,", "B:", "B:there \xC3\xA9"}},
        {"outer boundary ends an unterminated inner multipart",
         kHead + "Content-Type: multipart/mixed; boundary=M\n\n--M\n"
                 "Content-Type: multipart/alternative; boundary=A\n\n--A\n" +
             kPlainPart + "--A\n" + kHtmlPart + "--M\nContent-Type: text/plain\n\nafter\n--M--\n",
         {"B:Hi,", "B:", "B:plain text.", "B:", "B:[HTML alternative omitted]", "B:after"}},
        {"text file attachment keeps its header",
         kHead + "Content-Type: multipart/mixed; boundary=M\n\n--M\n"
                 "Content-Type: text/plain\n\nbody\n--M\n"
                 "Content-Type: text/plain; name=\"notes.txt\"\n"
                 "Content-Disposition: attachment; filename=\"notes.txt\"\n\nnotes\n--M--\n",
         {"B:body", "H:Content-Type: text/plain; name=\"notes.txt\"",
          "H:Content-Disposition: attachment; filename=\"notes.txt\"", "B:notes"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.plain, Shown(row.message, true));
    }
}

// MimeText Raw (the default) hands on what it always did: the part headers
// as header lines, the HTML twin as body text, nested boundaries as text.
TEST(MimeText, RawShowsEveryPartAsBefore) {
    // The "html text." in one piece shows that quoted-printable is decoded in this mode too. The
    // boundary lines of the message itself are not handed on, nor is the epilogue.
    Lines raw = Shown(Alternative(kPlainPart, kHtmlPart), false);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ((Lines{"B:This is a multi-part message in MIME format.",
                     "H:Content-Type: text/plain; charset=utf-8",
                     "H:Content-Transfer-Encoding: 7bit", "B:Hi,", "B:", "B:plain text.", "B:",
                     "H:Content-Type: text/html; charset=utf-8",
                     "H:Content-Transfer-Encoding: quoted-printable",
                     "B:<html><body><p>Hi,</p><p>html text.</p></body></html>"}),
              raw);
}

// Rendered text is in the part's charset, and the notes in none.
TEST(MimeText, RenderedTextKeepsItsPartsCharset) {
    std::vector<std::string> charsets;
    // There is no text/plain here, so the HTML is rendered and the enriched text gets the note.
    // The byte E9 passes unchanged instead of becoming UTF-8, and the euro sign, which ISO-8859-1
    // does not have, is written as "EUR".
    Lines lines = Shown(Alternative("Content-Type: text/html; charset=iso-8859-1\n\n"
                                    "<p>caf\xE9 &euro;</p>\n",
                                    "Content-Type: text/enriched\n\nx\n"),
                        true, &charsets);
    EXPECT_EQ((Lines{"B:caf\xE9 EUR", "B:[text/enriched alternative omitted]"}), lines);
    // One entry for each of the two body lines; the empty one belongs to the note.
    EXPECT_EQ((std::vector<std::string>{"iso-8859-1", ""}), charsets);
}

TEST(MimeText, HtmlTooLargeLeavesANote) {
    std::string big = kHead + "Content-Type: text/html\n\n";
    // Each line is 1008 bytes long: 3 for the opening tag, 1000 letters, 4 for the closing tag and
    // the newline. The size compared in the loop includes the 65 header bytes, so the margin of
    // 2000 still leaves the HTML itself at least 1935 bytes over the limit.
    std::string line = "<p>" + std::string(1000, 'x') + "</p>\n";
    while (big.size() < qv::kMaxHtmlPart + 2000) big += line;
    Lines lines = Shown(big, true);
    // Has to stop the test on failure, because the next line reads lines[0].
    ASSERT_EQ(1u, lines.size());
    // A find result of 0 means that the line begins with this text; the rest of the note is left
    // open.
    EXPECT_EQ(0u, lines[0].find("B:! HTML part of ")) << lines[0];
}

}  // namespace
