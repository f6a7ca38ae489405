// message_line_reader_test.cpp - unfolding, white space, soft line breaks,
// the message's byte range and lines longer than the line buffer.

#include "import/message_line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/limits.h"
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

}  // namespace
