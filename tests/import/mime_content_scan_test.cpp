// mime_content_scan_test.cpp - Content- lines, boundary lines and
// quoted-printable decoding.

#include "import/mime_content_scan.h"

#include <gtest/gtest.h>

#include "import/attachment_codecs.h"

namespace {

using qv::BoundaryKind;
using qv::ContentScan;

// Each row feeds its lines in order to one scan and then compares all three values, so a row also
// proves what must stay empty. Values lose their outer blanks but keep inner ones: "  a b.txt "
// becomes "a b.txt". The charset keeps its first value, as the koi8-r row shows, whereas a name
// does not.
TEST(ContentScan, ParametersOfContentLines) {
    struct Row {
        std::vector<std::string> lines;
        std::string name, boundary, charset;
    };
    const Row rows[] = {
        {{"Content-Type: application/zip; name=\"report.zip\""}, "report.zip", "", ""},
        {{"Content-Disposition: attachment; filename=\"  a b.txt \""}, "a b.txt", "", ""},
        // a later name replaces an earlier one
        {{"Content-Type: x; name=\"one\"", "Content-Disposition: a; filename=\"two\""},
         "two",
         "",
         ""},
        {{"Content-Type: multipart/mixed; boundary=\"=_abc \""}, "", "=_abc", ""},
        // without the double quote neither name nor boundary is recognised
        {{"Content-Type: multipart/mixed; boundary=abc; name=x"}, "", "", ""},
        // only the first boundary counts
        {{"Content-Type: m; boundary=\"first\"", "Content-Type: m; boundary=\"second\""},
         "",
         "first",
         ""},
        {{"Content-Type: text/plain; charset=ISO-8859-1; format=flowed"}, "", "", "ISO-8859-1"},
        {{"Content-Type: text/plain; charset=\"utf-8\""}, "", "", "utf-8"},
        {{"Content-Type: text/plain; charset=koi8-r", "Content-Type: t; charset=utf-8"},
         "",
         "",
         "koi8-r"},
        // a line that does not start a Content- block is not examined
        {{"X-Note: name=\"nope\" charset=x"}, "", "", ""},
        // but continues one: the flag stays on until the block ends
        {{"Content-Type: text/plain;", "name=\"cont.txt\""}, "cont.txt", "", ""},
        // parameters after other "=" signs, at the end of long words, in values
        {{"Content-Type: a/b; x=1; y=2; charset=utf-8"}, "", "", "utf-8"},
        {{"Content-Type: a/b; aaaaaaaaaaaaaaaaaaaafilename=\"f.txt\""}, "f.txt", "", ""},
        {{"Content-Type: m; boundary=\"b=c\"; charset==x"}, "", "b=c", "=x"},
    };
    for (const Row &row : rows) {
        // A row needs at least one line, because front() on an empty vector is undefined.
        SCOPED_TRACE(row.lines.front());
        // The scan is new for each row. A boundary or charset left from an earlier row would win
        // over the one under test.
        ContentScan scan;
        // No block end is signalled between the lines of a row, so a second line still belongs to
        // the open block.
        for (const std::string &line : row.lines) qv::ScanContentLine(scan, line);
        EXPECT_EQ(row.name, scan.attachName);
        EXPECT_EQ(row.boundary, scan.boundary);
        EXPECT_EQ(row.charset, scan.charset);
    }
}

// Runs two blocks through one scan to separate what lasts from what does not: the type and
// encoding texts stay those of the first block, while the two flags describe the current one.
TEST(ContentScan, TypeAndTransferEncoding) {
    ContentScan scan;
    qv::ScanContentLine(scan, "Content-Type: text/plain; charset=us-ascii");
    qv::ScanContentLine(scan, "Content-Transfer-Encoding: Quoted-Printable");
    EXPECT_EQ("text/plain; charset=us-ascii", scan.contentType);
    EXPECT_EQ("Quoted-Printable", scan.transferEncoding);
    // The encoding is recognised in any letter case, but its text is stored as written.
    EXPECT_TRUE(scan.quotedPrintable);
    EXPECT_FALSE(scan.base64);
    qv::EndContentBlock(scan);
    qv::ScanContentLine(scan, "Content-Type: application/octet-stream");
    qv::ScanContentLine(scan, "Content-Transfer-Encoding: BASE64");
    EXPECT_EQ("text/plain; charset=us-ascii", scan.contentType);  // first one kept
    EXPECT_EQ("Quoted-Printable", scan.transferEncoding);
    EXPECT_FALSE(scan.quotedPrintable);
    EXPECT_TRUE(scan.base64);
    qv::EndContentBlock(scan);
    qv::ScanContentLine(scan, "name=\"late\"");  // block ended: not examined
    // No earlier line carried a name, so an empty value proves that the last line was skipped.
    EXPECT_EQ("", scan.attachName);
}

// The boundary is passed without its leading dashes. Letter case counts and trailing blanks do
// not, and only two dashes at the end make a line Closing, so "--abc-" is still a Part line.
TEST(ContentScan, BoundaryLines) {
    struct Row {
        const char *line;
        BoundaryKind kind;
    };
    const Row rows[] = {
        {"--abc", BoundaryKind::Part},   {"--abc--", BoundaryKind::Closing},
        {"--abc  ", BoundaryKind::Part}, {"--ABC", BoundaryKind::None},
        {"-abc", BoundaryKind::None},    {"abc", BoundaryKind::None},
        {"--ab", BoundaryKind::None},    {"--abc-", BoundaryKind::Part},
        {"", BoundaryKind::None},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(row.kind, qv::MatchBoundary("abc", row.line));
    }
    // With an empty boundary the two dashes alone would match, and an ordinary "--" line would
    // split a message.
    EXPECT_EQ(BoundaryKind::None, qv::MatchBoundary("", "--"));
}

// Hex digits count in either case. An escape with fewer than two digits or with a wrong digit
// stays as it is, and a decoded zero byte becomes a blank.
TEST(QuotedPrintable, Decoding) {
    struct Row {
        const char *in, *out;
    };
    const Row rows[] = {
        {"Caf=E9 =3D okay", "Caf\xE9 = okay"},
        {"lower =e9 and upper =C3=A9", "lower \xE9 and upper \xC3\xA9"},
        {"nul=00byte", "nul byte"},
        {"kept =G1 =4 =", "kept =G1 =4 ="},
        {"a=3", "a=3"},
    };
    // Shared by all rows, which also shows that a call replaces the old contents instead of
    // appending to them.
    std::string out;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.in);
        qv::DecodeQuotedPrintable(row.in, out);
        EXPECT_EQ(row.out, out);
    }
}

}  // namespace
