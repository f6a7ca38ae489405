// export_charsets_test.cpp - FidoCharSet and AreaCharSet on export: the
// charset of a message's text (CHRS, area, node), the MIME charset it is
// written in (CharSetMap, DefCharSet, UTF-8), its body transcoded and
// wrapped on character boundaries, names and subjects as encoded words, and
// round trips through the import's transcoding and back.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "export_test_support.h"
#include "ftn/fido_charset.h"
#include "mime/charset_converter.h"
#include "mime/charset_names.h"
#include "mime/encoded_word_decoder.h"
#include "mime/mime_limits.h"
#include "mime/text_transcoder.h"
#include "mime/utf8_text.h"

namespace {

using qvtest::BodyOf;
using qvtest::ExportNode;
using qvtest::HeadOf;
using qvtest::MakePacket;
using qvtest::PacketMessage;

// "Привет" in CP866, KOI8-R and UTF-8.
const std::string kPrivet866 = "\x8F\xE0\xA8\xA2\xA5\xE2";
// The same six letters take one byte each here and two each in UTF-8, so the body's length changes
// when it is transcoded.
const std::string kPrivetKoi = "\xF0\xD2\xC9\xD7\xC5\xD4";
const std::string kPrivetUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";

// Makes expected values with the program's own converter and turns exported bodies back to UTF-8.
// A pair that can't be opened is a test failure, but the helper still returns.
std::string Convert(const std::string &text, const std::string &from, const std::string &to) {
    qv::CharsetConverter converter;
    EXPECT_TRUE(converter.Open(from, to));
    std::string out;
    converter.Convert(text, out);
    return out;
}

// The value of header `name` (not the first) in `head`, its folded lines
// joined.
std::string HeaderOf(const std::string &head, const std::string &name) {
    // The line end before the name and the colon behind it keep the name from matching inside a
    // value or a longer name. It is also why the first header isn't found.
    size_t at = head.find("\n" + name + ": ");
    if (at == std::string::npos) return "<none>";
    std::string value;
    // `at` is the line end before the name, so the value starts after it, the name, the colon and
    // the blank.
    size_t pos = at + 1 + name.size() + 2;
    for (;;) {
        size_t end = head.find('\n', pos);
        value += head.substr(pos, end - pos);
        // A line that starts with a blank continues the value. The test for npos comes first,
        // because npos + 1 is 0 and would look at the start of the head. The folding line end is
        // dropped and the blank is kept.
        if (end == std::string::npos || end + 1 >= head.size() || head[end + 1] != ' ') break;
        pos = end + 1;
    }
    return value;
}

// Turns encoded words back into UTF-8, so the tests compare what a reader would see and not how
// the words were divided.
std::string Decoded(const std::string &value) {
    qv::HeaderTextDecoder decoder;
    std::string out;
    decoder.Decode(value, "", out);
    return out;
}

qvtest::ExportResult ExportOne(ExportNode &node, const PacketMessage &m) {
    qvtest::WriteFile(node.tmp / "out/01240356.OUT", MakePacket({m}));
    return node.Export();
}

// CHRS goes before the node's charset, and AreaCharSet counts for its echo area only. A CHRS with
// an unknown name does not fall back to the node's charset: the bytes go out unchanged. With a
// charset known and no map or DefCharSet, the text is written in UTF-8. The encoding follows the
// result: "[x]" in the German set is seven-bit, but 8bit once the brackets have become umlauts.
TEST(ExportCharsets, TextCharsetAndMimeCharset) {
    struct Row {
        const char *name;
        std::vector<std::string> settings;
        std::string kludges;  // CHRS or AREA lines before the text
        std::string text;
        std::string charset, body, encoding;
    } rows[] = {
        {"neither keyword: bytes and label as they are", {}, "", "Gr\x81\xE1" "e", "us-ascii",
         "Gr\x81\xE1" "e", "8bit"},
        {"node charset into UTF-8", {"FidoCharSet CP437"}, "", "Gr\x81\xE1" "e", "utf-8",
         "Gr\xC3\xBC\xC3\x9F" "e", "8bit"},
        {"CharSetMap chooses the MIME charset", {"FidoCharSet CP866", "CharSetMap CP866 koi8-r"},
         "", kPrivet866, "koi8-r", kPrivetKoi, "8bit"},
        {"CHRS before the node charset", {"FidoCharSet CP866"}, "\x01" "CHRS: LATIN-1 2\r",
         "caf\xE9", "utf-8", "caf\xC3\xA9", "8bit"},
        {"characters the MIME charset lacks become ?",
         {"FidoCharSet CP866", "CharSetMap UTF-8#4 iso-8859-1 Export"}, "\x01" "CHRS: UTF-8 4\r",
         "caf\xC3\xA9 \xE4\xB8\xAD", "iso-8859-1", "caf\xE9 ?", "8bit"},
        {"DefCharSet kept when it names a charset", {"FidoCharSet IBMPC", "DefCharSet iso-8859-1"},
         "", "Gr\x81\xE1" "e", "iso-8859-1", "Gr\xFC\xDF" "e", "8bit"},
        {"seven-bit national set: eight-bit once transcoded", {"FidoCharSet CP437"},
         "\x01" "CHRS: GERMAN 1\r", "[x]", "utf-8", "\xC3\x84x\xC3\x9C", "8bit"},
        {"ASCII text stays 7bit", {"FidoCharSet CP437"}, "", "Hello", "utf-8", "Hello", "7bit"},
        {"CHRS that names no known charset: as received", {"FidoCharSet CP866"},
         "\x01" "CHRS: NO-SUCH 2\r", kPrivet866, "us-ascii", kPrivet866, "8bit"},
        {"AreaCharSet of an echo area", {"AreaCharSet RU.TEST CP866"}, "AREA:RU.TEST\r",
         kPrivet866, "utf-8", kPrivetUtf8, "8bit"},
        {"AreaCharSet, netmail has none", {"AreaCharSet RU.TEST CP866"}, "", kPrivet866,
         "us-ascii", kPrivet866, "8bit"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> settings = row.settings;
        // Without quoted-printable the body holds the transcoded bytes themselves, and the
        // encoding shows whether any of them is eight-bit.
        settings.push_back("UseQP No");
        ExportNode node(settings);
        PacketMessage m;
        m.to = "x@example.org";
        m.text = row.kludges + row.text + "\r";
        auto r = ExportOne(node, m);
        // The row with an AREA line comes out as news and the others as mail.
        std::vector<std::string> &got = r.news.empty() ? r.mail : r.news;
        ASSERT_EQ(1u, got.size()) << r.err;
        std::string head = HeadOf(got[0]);
        // "text/plain; charset=" has 20 characters, so what is left is the charset alone.
        EXPECT_EQ(row.charset, HeaderOf(head, "Content-Type").substr(20)) << head;
        EXPECT_EQ(row.encoding, HeaderOf(head, "Content-Transfer-Encoding"));
        EXPECT_EQ(row.body + "\n", BodyOf(got[0]));
    }
}

TEST(ExportCharsets, QuotedPrintableOfTheTranscodedText) {
    ExportNode node({"FidoCharSet CP866"});
    PacketMessage m;
    m.to = "x@example.org";
    m.text = kPrivet866 + " =\r";
    auto r = ExportOne(node, m);
    ASSERT_EQ(1u, r.mail.size()) << r.err;
    // Transcoding comes before quoted-printable: the single CP866 byte 8F has become D0 9F and
    // then =D0=9F. Six letters give twelve escapes.
    EXPECT_EQ("=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82 =3D\n", BodyOf(r.mail[0]));
}

// Names, subject, Organization and X-Comment-To with eight-bit characters
// become encoded words that decode to the text; lines stay within 76.
TEST(ExportCharsets, HeaderValuesAsEncodedWords) {
    // The subject has 66 bytes in CP866 and 120 in UTF-8, too many for one line of encoded words,
    // so it has to be folded.
    std::string subject866, subjectUtf8;
    for (int i = 0; i < 9; i++) {
        subject866 += kPrivet866 + " ";
        subjectUtf8 += kPrivetUtf8 + " ";
    }
    subject866 += "end";
    subjectUtf8 += "end";
    // Unlike the message's own fields, the Organization setting is given in UTF-8 and is not read
    // as CP866.
    ExportNode node({"FidoCharSet CP866", "Organization \xD0\x9E\xD1\x80\xD0\xB3 Node"});
    PacketMessage m;
    m.from = "\x91\xA5\xE0\xA3\xA5\xA9";  // "Сергей"
    m.to = "\x82\xE1\xA5\xAC";            // "Всем"
    m.subject = subject866;
    m.text = "AREA:RU.TEST\rText\r";
    auto r = ExportOne(node, m);
    ASSERT_EQ(1u, r.news.size()) << r.err;
    std::string head = HeadOf(r.news[0]);
    size_t start = 0;
    while (start < head.size()) {
        size_t end = head.find('\n', start);
        // The head ends with a line end, so one is found for each line and the difference is that
        // line's length without it.
        EXPECT_LE(end - start, qv::kMaxFoldedHeaderLine) << head.substr(start, end - start);
        start = end + 1;
    }
    // White space between two neighbouring encoded words is not part of the text, so the folds
    // leave no trace in the decoded subject.
    EXPECT_EQ(subjectUtf8, Decoded(HeaderOf(head, "Subject"))) << head;
    // Only the name in parentheses is encoded; the address is already ASCII.
    EXPECT_EQ("joe@example.com (\xD0\xA1\xD0\xB5\xD1\x80\xD0\xB3\xD0\xB5\xD0\xB9)",
              Decoded(HeaderOf(head, "From")));
    EXPECT_EQ("\xD0\x92\xD1\x81\xD0\xB5\xD0\xBC", Decoded(HeaderOf(head, "X-Comment-To")));
    EXPECT_EQ("\xD0\x9E\xD1\x80\xD0\xB3 Node", Decoded(HeaderOf(head, "Organization")));
    EXPECT_TRUE(qv::IsAscii(head)) << head;
    EXPECT_EQ("Text\n", BodyOf(r.news[0]));

    // Without FidoCharSet the header is written as it always was.
    ExportNode plain;
    auto p = ExportOne(plain, m);
    ASSERT_EQ(1u, p.news.size()) << p.err;
    // The subject comes out as the CP866 bytes it had in the packet, with no encoded words.
    EXPECT_EQ(subject866, HeaderOf(HeadOf(p.news[0]), "Subject"));
}

// UTF-8 text is wrapped at LineWidth without splitting a character, also
// where a line has no blank to break at.
TEST(ExportCharsets, Utf8LinesWrapOnCharacterBoundaries) {
    std::string solid, words;
    // Each round adds 15 bytes, six letters of two and one character of three. A cut at byte 41
    // would split a letter: two rounds are 30 and five letters make 40, so the next one covers
    // bytes 41 and 42.
    for (int i = 0; i < 9; i++) solid += kPrivetUtf8 + "\xE4\xB8\xAD";  // 2- and 3-byte characters
    for (int i = 0; i < 9; i++) words += kPrivetUtf8 + " ";
    for (const char *target : {"utf-8", "koi8-r"}) {
        SCOPED_TRACE(target);
        ExportNode node({"FidoCharSet UTF-8", "LineWidth 41", "UseQP No",
                         std::string("DefCharSet ") + target});
        PacketMessage m;
        m.to = "x@example.org";
        m.text = solid + "\r" + words + "\r";
        auto r = ExportOne(node, m);
        ASSERT_EQ(1u, r.mail.size()) << r.err;
        std::string body = BodyOf(r.mail[0]);
        // Brings the body back to UTF-8, so both targets go through the same checks.
        if (std::string(target) != "utf-8") body = Convert(body, "KOI8-R", "UTF-8");
        std::string joined;
        size_t start = 0;
        while (start < body.size()) {
            size_t end = body.find('\n', start);
            std::string line = body.substr(start, end - start);
            // Each line is tested by itself. A character divided between two lines would still
            // look whole once they are joined.
            EXPECT_TRUE(qv::IsValidUtf8(line)) << line;
            joined += line;
            start = end + 1;
        }
        // KOI8-R has no Chinese: it comes back as "?" there.
        std::string expected = solid + words;
        // Each replacement removes one occurrence and adds none, so the loop ends, after nine
        // question marks.
        if (std::string(target) != "utf-8") {
            for (size_t at; (at = expected.find("\xE4\xB8\xAD")) != std::string::npos;)
                expected.replace(at, 3, "?");
        }
        EXPECT_EQ(expected, joined);
        // The text has two lines, so more than two line ends show that wrapping really took place.
        EXPECT_LT(2u, static_cast<size_t>(std::count(body.begin(), body.end(), '\n')));
    }
}

// An Internet text taken into a Fidonet charset by the import and exported
// again comes back in the MIME charset with the same characters.
TEST(ExportCharsets, RoundTripsThroughFidonetCharsets) {
    struct Row {
        const char *mailCharset, *fidoCharset, *exportCharset;
        std::string text;  // UTF-8
    } rows[] = {
        {"utf-8", "CP437", "utf-8", "Gr\xC3\xBC\xC3\x9F" "e, na\xC3\xAFve caf\xC3\xA9 \xC2\xBD \xE2\x96\x91"},
        {"koi8-r", "CP866", "koi8-r", kPrivetUtf8 + ", \xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0!"},
        {"utf-8", "CP866", "utf-8", kPrivetUtf8 + " \xE2\x94\x80\xE2\x94\x80"},
        {"iso-8859-1", "LATIN-1", "utf-8", "\xC3\x86r\xC3\xB8sk\xC3\xB8" "bing fa\xC3\xA7" "ade"},
        {"utf-8", "LATIN-1", "iso-8859-1", "\xC3\x86r\xC3\xB8sk\xC3\xB8" "bing"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.fidoCharset) + " " + row.exportCharset);
        qv::FidoCharset fido;
        ASSERT_EQ(qv::FidoCharsetCheck::Ok, qv::LookUpFidoCharset(row.fidoCharset, fido));
        std::string mail = Convert(row.text, "UTF-8", qv::IconvCharsetName(row.mailCharset));
        qv::TextTranscoder import;
        ASSERT_TRUE(import.SetTarget(fido.iconvName));
        std::string fidoText(import.Line(mail, row.mailCharset));
        // Makes sure the import changed the bytes. If it had passed UTF-8 through, the round trip
        // would prove nothing.
        EXPECT_NE(row.text, fidoText);

        ExportNode node({"FidoCharSet " + std::string(row.fidoCharset), "UseQP No",
                         std::string("DefCharSet ") + row.exportCharset});
        PacketMessage m;
        m.to = "x@example.org";
        // The kludge is built from the same charset entry that the import wrote in, so label and
        // bytes agree.
        m.text = "\x01" "CHRS: " + qv::ChrsKludgeValue(fido) + "\r" + fidoText + "\r";
        auto r = ExportOne(node, m);
        ASSERT_EQ(1u, r.mail.size()) << r.err;
        // Made straight from the UTF-8 text without the Fidonet charset, so a character lost on
        // either way shows up as a difference.
        std::string expected = Convert(row.text, "UTF-8", qv::IconvCharsetName(row.exportCharset));
        EXPECT_EQ(expected + "\n", BodyOf(r.mail[0]));
    }
}

}  // namespace
