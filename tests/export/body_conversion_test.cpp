// body_conversion_test.cpp - the stream readers (line ends, cut lines,
// fields), the pre-scan and the text conversion: kludges and origin cut,
// tear lines, word wrap with the quote marker, quoted-printable.

#include "export/body_conversion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "export/export_limits.h"
#include "export/fido_stream.h"

namespace {

using qv::TextLine;

// A stream over `bytes`, kept in a temporary file.
struct Bytes {
    // The stream reads through the descriptor and not through the FILE, so the bytes must be
    // flushed out of stdio's buffer and the offset set back to 0 before the stream is made.
    explicit Bytes(const std::string &bytes) : file(std::tmpfile()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fflush(file);
        std::rewind(file);
        stream = std::make_unique<qv::FidoStream>(fileno(file));
    }
    // Closing a tmpfile also deletes it. The destructor's body runs before the members are
    // destroyed, so the file is closed while the stream object still exists.
    ~Bytes() { std::fclose(file); }
    std::FILE *file;
    std::unique_ptr<qv::FidoStream> stream;
};

// Complete means that the line's end was read, End that the text is over, and Cut that the limit
// came first. A line with exactly `limit` characters is not Cut: with limit 4, "abcd" and its end
// give Complete, while "abcdef" gives "abcd" as Cut.
TEST(FidoStream, TextLinesEndAtCrNulOrFileEndAndCutAtTheLimit) {
    struct Row {
        const char *name;
        std::string bytes;
        size_t limit;
        std::vector<std::pair<std::string, TextLine>> lines;
    } rows[] = {
        {"cr lines", "ab\rcd\r\0x", 10, {{"ab", TextLine::Complete}, {"cd", TextLine::Complete}, {"", TextLine::End}}},
        {"crlf reads like cr", "ab\r\ncd\r\n\0", 10, {{"ab", TextLine::Complete}, {"cd", TextLine::Complete}, {"", TextLine::End}}},
        {"lf inside stays", "a\nb\r", 10, {{"a\nb", TextLine::Complete}, {"", TextLine::End}}},
        {"last line without cr", "ab\rcd", 10, {{"ab", TextLine::Complete}, {"cd", TextLine::End}}},
        {"cut", "abcdef\r", 4, {{"abcd", TextLine::Cut}, {"ef", TextLine::Complete}}},
        {"exactly the limit is complete", "abcd\rxy\0", 4, {{"abcd", TextLine::Complete}, {"xy", TextLine::End}}},
        {"exactly the limit at the end", std::string("abcd\0", 5), 4, {{"abcd", TextLine::End}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Bytes b(row.bytes);
        std::string line;
        // The calls of a row go on in one stream, so what a Cut line leaves behind is the start of
        // the next: "ef" comes back as a line of its own, and Complete.
        for (const auto &[text, result] : row.lines) {
            EXPECT_EQ(result, qv::ReadTextLine(*b.stream, line, row.limit));
            EXPECT_EQ(text, line);
        }
    }
}

TEST(FidoStream, FieldsAreCutAndTheRestStays) {
    // The count of 33 includes the literal's own terminating NUL: 28 characters and a NUL, "To"
    // and a NUL, then one NUL more. That last byte is the 0 which ReadChar gets below.
    Bytes b(std::string("01 Jan 00  00:00:00 and more\0To\0", 33));
    std::string field;
    // A full field stops after 20 characters without looking for the NUL, so the next call starts
    // at "and more". Only a call that reaches the NUL consumes it.
    EXPECT_EQ(20u, qv::ReadField(*b.stream, field, 20));
    EXPECT_EQ("01 Jan 00  00:00:00 ", field);
    qv::ReadField(*b.stream, field, 127);
    EXPECT_EQ("and more", field);
    qv::ReadField(*b.stream, field, 127);
    EXPECT_EQ("To", field);
    EXPECT_EQ(0, qv::ReadChar(*b.stream));
    EXPECT_EQ(0u, qv::ReadField(*b.stream, field, 127));
}

// Converts one text as it would stand inside a packet, with a NUL behind it and further bytes
// after that. The default width of 72 is what the expected line lengths in the tests below count
// on.
std::string Convert(const std::string &text, size_t width = 72, bool qp = false) {
    Bytes b(text + std::string(1, '\0') + "NEXT");
    std::FILE *out = std::tmpfile();
    EXPECT_TRUE(qv::ConvertBody(*b.stream, out, {width, qp}));
    // The stream stands after the text's NUL.
    EXPECT_EQ('N', b.stream->Get());
    // The output was written from the start of the file, so the position is its size. It has to be
    // taken before the rewind, which is also needed to change from writing to reading.
    std::string result(static_cast<size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    EXPECT_EQ(result.size(), std::fread(result.data(), 1, result.size(), out));
    std::fclose(out);
    return result;
}

// What becomes of a tear line depends on what follows it: with "more" after it, it stays, while at
// the end of the text, or before a kludge or an origin line, it is dropped. An origin line ends
// the output even when text follows it.
TEST(ConvertBody, KludgesTearAndOriginLines) {
    struct Row {
        const char *name;
        std::string text;
        std::string out;
    } rows[] = {
        {"echomail ends before the tear line",
         "Hello\r\r--- Editor 1.0\r * Origin: A node (2:292/100)\rSEEN-BY: 292/854\r\x01PATH: 292/100\r",
         "Hello\n\n"},
        {"a last tear line is dropped", "Text\r---", "Text\n"},
        {"a tear line before text stays", "Text\r---\rmore\r", "Text\n---\nmore\n"},
        {"tear line before a Via kludge", "Text\r--- \r\x01Via 2:292/1 @x\r", "Text\n"},
        {"origin in netmail cuts the rest", "One\r * Origin: here (1:1/1)\rTwo\r", "One\n"},
        {"kludges of any length are dropped",
         "\x01" + std::string(300, 'K') + "\rBody\r\x01" + "FLAGS KFS\r", "Body\n"},
        {"empty lines stay", "a\r\r\rb\r", "a\n\n\nb\n"},
        {"----- is no tear line", "-----\r", "-----\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.out, Convert(row.text));
    }
}

// Lines are broken behind a blank and the blank stays at the end of the line, so joining the
// output without its line ends must give the input again.
TEST(ConvertBody, LongLinesWrapAfterBlanksAndCarryTheQuoteMarker) {
    std::string words;
    while (words.size() < 150) words += "word" + std::to_string(words.size() % 10) + " ";
    // Each word takes six characters with its blank, so 25 of them fill the 150 exactly and the
    // text ends in a blank.
    words.resize(150);
    std::string out = Convert(words + "\r");
    size_t start = 0, lines = 0;
    std::string joined;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        std::string line = out.substr(start, end - start);
        EXPECT_LE(line.size(), 72u) << line;
        // The last line is left out, since it ends where the text ends and not at a chosen break.
        if (end + 1 < out.size()) {
            EXPECT_EQ(' ', line.back()) << line;
        }
        joined += line;
        start = end + 1;
        lines++;
    }
    EXPECT_EQ(words, joined);  // nothing lost or added
    // 150 characters at no more than 72 a line need at least three lines.
    EXPECT_GE(lines, 3u);

    // Five characters of marker and 145 of text make 150 again, but the lines that continue it get
    // the marker too, which counts against their width.
    std::string quoted = " JD> " + words.substr(0, 145) + "\rnext line\r";
    out = Convert(quoted);
    start = 0;
    std::vector<std::string> outLines;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        outLines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    // An assertion that stops the test, because the lines below index the vector and take its last
    // element.
    ASSERT_GE(outLines.size(), 3u);
    // The last line is the unquoted one. Written as i + 1 < size, the bound also holds for an
    // empty vector, where size - 1 would wrap around.
    for (size_t i = 0; i + 1 < outLines.size(); i++) EXPECT_EQ(" JD> ", outLines[i].substr(0, 5));
    EXPECT_EQ("next line", outLines.back());
}

// The hyphen at position 51 of 100 characters is a place to break, so 51 and 49 come out. Without
// such a place the cut falls at the width, 72 and 28. In the last case the blank is character 20
// and ends the first cut line; replacing it with y lets both expected lines be written alike.
TEST(ConvertBody, LinesWithoutBlanksBreakAfterOtherCharactersOrAtTheWidth) {
    std::string hyphen = std::string(50, 'a') + "-" + std::string(49, 'b');
    EXPECT_EQ(std::string(50, 'a') + "-\n" + std::string(49, 'b') + "\n", Convert(hyphen + "\r"));
    std::string plain(100, 'x');
    EXPECT_EQ(std::string(72, 'x') + "\n" + std::string(28, 'x') + "\n", Convert(plain + "\r"));
    // A line of exactly the width fits.
    std::string exact = std::string(40, 'a') + " " + std::string(31, 'b');
    // 40, 1 and 31 make 72. The blank at 41 is no reason to break a line that already fits.
    EXPECT_EQ(exact + "\n", Convert(exact + "\r"));
    // Below 34 no break position is ever found: lines are cut.
    EXPECT_EQ(std::string(20, 'y') + "\n" + std::string(20, 'y') + "\n",
              Convert(std::string(19, 'y') + " " + std::string(20, 'y') + "\r", 20)
                  .replace(19, 1, "y"));
}

TEST(ConvertBody, QuotedPrintableLines) {
    std::string out;
    // The blank inside the line stays as it is, but the tab is escaped like a control character.
    // The encoder adds no line end of its own; that comes from ConvertBody.
    qv::EncodeQuotedPrintableLine("a=b \xE4\t", out);
    EXPECT_EQ("a=3Db =E4=09", out);
    EXPECT_EQ("Gr=FC=3D\n", Convert("Gr\xFC=\r", 72, true));
}

// Every byte value at every place of lines long enough to fill whole
// sixteen-byte blocks and a rest, against the byte-by-byte rule.
TEST(ConvertBody, QuotedPrintableEscapesEachByteWhereverItStands) {
    // The rule in its plainest form, to compare with. The cast matters where char is signed, since
    // \xE4 would otherwise be negative and print as more than two digits. Four characters hold
    // "=", two digits and the NUL.
    auto byRule = [](const std::string &line) {
        std::string out;
        for (char ch : line) {
            auto b = static_cast<unsigned char>(ch);
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "=%02X", unsigned{b});
            if (b == '=' || b < 0x20 || b > 0x7E)
                out += escaped;
            else
                out += ch;
        }
        return out;
    };
    // Shorter than a block of sixteen, one block exactly, one byte more, and two blocks with a
    // rest of 1 or 8.
    for (size_t length : {1u, 15u, 16u, 17u, 33u, 40u}) {
        for (size_t at = 0; at < length; at++) {
            for (int b = 0; b < 256; b++) {
                std::string line(length, 'q');
                line[at] = static_cast<char>(b);
                std::string out;
                qv::EncodeQuotedPrintableLine(line, out);
                // Compared by hand, since these loops encode 31232 lines and one wrong rule would
                // otherwise report thousands of failures.
                if (out != byRule(line)) {
                    ADD_FAILURE() << "length " << length << ", byte " << b << " at " << at;
                    return;
                }
            }
        }
    }
}

// A text longer than the stream's buffer: lines that cross its end, are
// wrapped there or are read ahead past it (a tear line) convert as they
// do anywhere else.
TEST(ConvertBody, LinesAcrossTheStreamBufferConvertAsElsewhere) {
    std::string words;
    while (words.size() < 120) words += "word" + std::to_string(words.size() % 7) + " ";
    // A unit is 137 characters plus twice the pad, so each pad moves the buffer's end to another
    // place within the repeated unit.
    for (size_t pad : {0u, 1u, 5u, 13u, 29u, 64u}) {
        SCOPED_TRACE(pad);
        std::string unit = " AB> " + words + std::string(pad, 'p') + "\r---\rnext " +
                           std::string(pad, 'n') + "\r\r";
        // The unit ends in an empty line and its tear line has text after it, so no unit changes
        // how its neighbours convert. The output of many is therefore the output of one, repeated.
        std::string once = Convert(unit);
        // The division rounds down, so adding 2 makes the text longer than the buffer by more than
        // one whole unit.
        size_t count = qv::kFidoStreamBuffer / unit.size() + 2;
        std::string text, expected;
        for (size_t i = 0; i < count; i++) {
            text += unit;
            expected += once;
        }
        // Compared whole: a diff of two megabytes would take minutes to print.
        EXPECT_TRUE(expected == Convert(text));
    }
}

// eightBit covers more than bytes above 0x7F, since a tab sets it as well. An empty line does not
// count as text, but an origin line does, although the conversion cuts it.
TEST(ScanBody, TextAndEightBitAndTheStreamGoesBack) {
    struct Row {
        const char *name;
        std::string text;
        bool hasText, eightBit;
    } rows[] = {
        {"only kludges and an empty line", "\x01MSGID: 1:1/1 1\r\r\x01" "FLAGS\r", false, false},
        {"a long kludge is no text", "\x01" + std::string(200, 'k') + "\r", false, false},
        {"plain text", "Hello\r", true, false},
        {"eight-bit", "Gr\xFC\xDF\r", true, true},
        {"a tab counts", "a\tb\r", true, true},
        {"origin lines are text", " * Origin: x\r", true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Bytes b(row.text + std::string(1, '\0'));
        qv::BodyScan scan = qv::ScanBody(*b.stream, 72);
        EXPECT_EQ(row.hasText, scan.hasText);
        EXPECT_EQ(row.eightBit, scan.eightBit);
        // The stream began at 0, so the scan has put it back and the conversion can read the same
        // text from its start.
        EXPECT_EQ(0, b.stream->Tell());
    }
}

}  // namespace
