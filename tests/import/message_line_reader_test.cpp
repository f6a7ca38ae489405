// message_line_reader_test.cpp - unfolding, white space, soft line breaks,
// the message's byte range and lines longer than the line buffer.

#include "import/message_line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "import/import_limits.h"
#include "support/test_support.h"

namespace {

// A message file with `bytes`, open for reading while the fixture lives.
class MessageFile {
  public:
    explicit MessageFile(const std::string &bytes) {
        qvtest::WriteFile(dir_ / "msg", bytes);
        fd_ = open((dir_ / "msg").c_str(), O_RDONLY);
    }
    ~MessageFile() { close(fd_); }
    int fd() const { return fd_; }

  private:
    qvtest::TempDir dir_;
    int fd_ = -1;
};

enum Mode { kHeader, kBody, kBodyQp, kBodyUu };

std::vector<std::string> ReadAll(const std::string &bytes, Mode mode, uint64_t start = 0,
                                 uint64_t end = ~0ull) {
    MessageFile file(bytes);
    qv::MessageLineReader reader;
    reader.Open(file.fd(), start, end == ~0ull ? bytes.size() : end);
    std::vector<std::string> lines;
    while (reader.ReadMessageLine(mode == kHeader, mode == kBodyQp, mode == kBodyUu))
        lines.emplace_back(reader.Line());
    return lines;
}

using Lines = std::vector<std::string>;

TEST(MessageLineReader, Lines) {
    struct Row {
        const char *what;
        std::string bytes;
        Mode mode;
        Lines want;
    } rows[] = {
        {"folded subject", "Subject: one\n  two\nTo: x\n", kHeader, {"Subject: one two", "To: x"}},
        {"tab fold and runs", "A:\t a \t\n\tb  c \n\nbody\n", kHeader, {"A: a b c", "", "body"}},
        {"fold stops at end", "A: x\n", kHeader, {"A: x"}},
        {"runs after clean words",
         "Subject: one two  three\tfour \n",
         kHeader,
         {"Subject: one two three four"}},
        {"leading and trailing blanks", " \t A: b c \r\n", kHeader, {"A: b c"}},
        {"blank before a tab", "A: b \tc\n", kHeader, {"A: b c"}},
        {"CR LF header end not continued", "A: x\r\n\r\n body\r\n", kHeader, {"A: x", "", "body"}},
        {"empty line not continued", "A: x\n\n  indented\n", kHeader, {"A: x", "", "indented"}},
        {"body trailing blanks", "text  \nmore\n\n\nend", kBody, {"text", "more", "", "", "end"}},
        {"body CR LF", "text\r\n\r\nx\r\n", kBody, {"text", "", "x"}},
        {"empty at end ends", "text\n\n", kBody, {"text"}},
        {"uu keeps blanks", "M   \n`\n", kBodyUu, {"M   ", "`"}},
        {"qp soft breaks", "one=\ntwo=\nthree\nfour=\n", kBodyQp, {"onetwothree", "four"}},
        {"qp off keeps =", "one=\ntwo\n", kBody, {"one=", "two"}},
        {"NUL and 8-bit kept", std::string("a\0b\xe4\n", 5), kBody, {std::string("a\0b\xe4", 4)}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.want, ReadAll(row.bytes, row.mode));
    }
}

TEST(MessageLineReader, StopsAtTheEndOfTheMessage) {
    std::string bytes = "skip\nSubject: a\n b\nnext message\n";
    size_t start = 5, end = bytes.find("next");
    EXPECT_EQ(Lines({"Subject: a b"}), ReadAll(bytes, kHeader, start, end));
    // A continuation is not taken from beyond the end.
    bytes = "A: x\n y\n";
    EXPECT_EQ(Lines({"A: x"}), ReadAll(bytes, kHeader, 0, 5));
}

TEST(MessageLineReader, FileShorterThanTheMessage) {
    MessageFile file("A: x\nbody");
    qv::MessageLineReader reader;
    reader.Open(file.fd(), 0, 1000);
    ASSERT_TRUE(reader.ReadMessageLine(true, false, false));
    ASSERT_TRUE(reader.ReadMessageLine(false, false, false));
    EXPECT_EQ("body", reader.Line());
    EXPECT_FALSE(reader.ReadMessageLine(false, false, false));
    EXPECT_TRUE(reader.ReadFailed());
}

TEST(MessageLineReader, LongLines) {
    // A header line of megabytes is cut at the line buffer; the next header
    // line is read whole.
    std::string huge = "X-Huge: " + std::string(3 << 20, 'a');
    Lines header = ReadAll(huge + "\n " + std::string(1000, 'b') + "\nTo: x\n", kHeader);
    ASSERT_EQ(2u, header.size());
    EXPECT_EQ(qv::kMaxMessageLine, header[0].size());
    EXPECT_EQ("To: x", header[1]);

    // A long body line comes in pieces and no byte is lost.
    std::string body(qv::kMaxMessageLine * 2 + 10, 'c');
    body[qv::kMaxMessageLine - 1] = ' ';  // trailing blank of a piece stays
    Lines pieces = ReadAll(body + "\nend\n", kBody);
    ASSERT_EQ(4u, pieces.size());
    EXPECT_EQ(body, pieces[0] + pieces[1] + pieces[2]);
    EXPECT_EQ("end", pieces[3]);

    // Joined soft line breaks also stop at the buffer size without loss.
    std::string qp;
    for (int i = 0; i < 1000; i++) qp += std::string(70, 'q') + "=\n";
    Lines joined = ReadAll(qp + "x\n", kBodyQp);
    std::string all;
    for (const auto &piece : joined) all += piece;
    EXPECT_EQ(std::string(70000, 'q') + "x", all);
}

// Body lines of a message read from `start` to `end`, its one header line
// in `header`.
Lines ReadMessage(qv::MessageLineReader &reader, int fd, uint64_t start, uint64_t end,
                  std::string &header) {
    reader.Open(fd, start, end);
    Lines body;
    bool inHeader = true;
    while (reader.ReadMessageLine(inHeader, false, false)) {
        if (!inHeader)
            body.emplace_back(reader.Line());
        else if (reader.Line().empty())
            inHeader = false;
        else
            header = reader.Line();
    }
    EXPECT_FALSE(reader.ReadFailed());
    return body;
}

TEST(MessageLineReader, PassesAndMessagesShareTheReadAhead) {
    // Messages of many sizes, some much larger than the read-ahead buffer,
    // so that lines and messages cross its ends everywhere.
    std::string bytes;
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    std::vector<Lines> bodies;
    uint32_t seed = 1;
    for (int m = 0; m < 150; m++) {
        uint64_t start = bytes.size();
        bytes += "A: " + std::to_string(m) + "\n\n";
        Lines body;
        size_t lines = m % 7 == 0 ? 3000 : m % 40;
        for (size_t i = 0; i < lines; i++) {
            seed = seed * 1103515245u + 12345u;
            body.push_back(std::to_string(m) +
                           std::string(seed >> 25, static_cast<char>('a' + m % 26)));
            bytes += body.back() + "\n";
        }
        spans.emplace_back(start, bytes.size());
        bodies.push_back(body);
    }
    MessageFile file(bytes);
    qv::MessageLineReader reader;
    for (size_t m = 0; m < spans.size(); m++) {
        SCOPED_TRACE(m);
        // A first pass that stops after the header, then two whole passes.
        reader.Open(file.fd(), spans[m].first, spans[m].second);
        ASSERT_TRUE(reader.ReadMessageLine(true, false, false));
        EXPECT_EQ("A: " + std::to_string(m), reader.Line());
        for (int pass = 0; pass < 2; pass++) {
            std::string header;
            EXPECT_EQ(bodies[m],
                      ReadMessage(reader, file.fd(), spans[m].first, spans[m].second, header));
            EXPECT_EQ("A: " + std::to_string(m), header);
        }
    }

    // Another file under the same descriptor number is read afresh once the
    // reader has forgotten the first.
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "other", "B: other\n\nnew text\n");
    int other = open((dir / "other").c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(file.fd(), dup2(other, file.fd()));
    close(other);
    reader.Forget();
    std::string header;
    EXPECT_EQ(Lines({"new text"}), ReadMessage(reader, file.fd(), 0, 19, header));
    EXPECT_EQ("B: other", header);
}

// Every line of a message with where the next one begins, and whether the
// read failed: header lines up to the first empty one, then body lines.
// `headerLines` stops the pass after so many header lines.
struct Pass {
    Lines lines;
    std::vector<uint64_t> next;
    bool failed = false;
    bool operator==(const Pass &) const = default;
};

Pass ReadPass(qv::MessageLineReader &reader, int fd, uint64_t start, uint64_t end,
              size_t headerLines = ~size_t{0}) {
    Pass pass;
    reader.Open(fd, start, end);
    bool inHeader = true;
    for (size_t n = 0; inHeader ? n < headerLines : true; n++) {
        if (!reader.ReadMessageLine(inHeader, false, false)) break;
        pass.lines.emplace_back(reader.Line());
        pass.next.push_back(reader.Position());
        if (inHeader && reader.Line().empty()) inHeader = false;
    }
    pass.failed = reader.ReadFailed();
    return pass;
}

TEST(MessageLineReader, LaterPassesGetTheHeaderLinesAsRead) {
    std::string bigHeader;
    for (int i = 0; i < 100; i++)
        bigHeader += "X-Line-" + std::to_string(i) + ": " + std::string(1000, 'h') + "\n";
    struct Row {
        const char *what;
        std::string bytes;
        uint64_t end;  // 0: the whole file
    } rows[] = {
        {"folded, CR LF and body", "Subject: a\r\n  b\r\nTo: x\r\n\r\nbody\r\n", 0},
        {"no empty line", "A: one\n two\nB: three\n", 0},
        {"more than is kept", bigHeader + "\nbody\n", 0},
        {"file shorter than the message", "A: x\nB: y", 1000},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        MessageFile file(row.bytes);
        uint64_t end = row.end ? row.end : row.bytes.size();
        qv::MessageLineReader fresh;
        Pass plain = ReadPass(fresh, file.fd(), 0, end);
        qv::MessageLineReader reader;
        // A first pass that stops early, then whole passes.
        Pass partial = ReadPass(reader, file.fd(), 0, end, 2);
        EXPECT_EQ(Lines(plain.lines.begin(), plain.lines.begin() + 2), partial.lines);
        for (int pass = 0; pass < 3; pass++) EXPECT_EQ(plain, ReadPass(reader, file.fd(), 0, end));
        // The same start with another end is not the same message.
        uint64_t shorter = row.bytes.find('\n') + 1;
        qv::MessageLineReader other;
        EXPECT_EQ(ReadPass(other, file.fd(), 0, shorter), ReadPass(reader, file.fd(), 0, shorter));
    }
}

// Header white space squeezed on random lines: leading and trailing white
// space goes, every run inside becomes one blank.
TEST(MessageLineReader, HeaderWhiteSpaceSqueezedOnRandomLines) {
    const char kAlphabet[] = {'a', 'b', ' ', ' ', '\t', '\r', '\v', '\f', 'z'};
    uint32_t seed = 3;
    for (int round = 0; round < 3000; round++) {
        seed = seed * 1103515245u + 12345u;
        size_t length = seed >> 25;  // 0 to 127
        std::string line = "X:";
        for (size_t i = 0; i < length; i++) {
            seed = seed * 1103515245u + 12345u;
            line += (seed >> 28) < 9 ? 'w' : kAlphabet[(seed >> 16) % sizeof kAlphabet];
        }
        std::string want;
        bool pending = false;
        for (char c : line) {
            if (c == ' ' || (c >= '\t' && c <= '\r')) {
                pending = !want.empty();
                continue;
            }
            if (pending) want += ' ';
            pending = false;
            want += c;
        }
        ASSERT_EQ(Lines({want}), ReadAll(line + "\n", kHeader)) << testing::PrintToString(line);
    }
}

}  // namespace
