// soup_message_test.cpp - cutting SOUP message files: the fetcher's
// nextmessage and the gateway's CutSoupMessage on every format letter,
// over a stdio stream and over a cursor, and that all find the same
// messages.

#include "common/soup_message.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/limits.h"
#include "support/test_support.h"

namespace {

using namespace std::string_literals;

// Writes SOUP message files byte by byte, runs them through four readers and compares what each
// makes of them. Every Run function repeats the same steps: ask for the next message, read its
// bytes, move to its end, until the reader reports an end or an error. Be32 supplies the length in
// front of binary records, highest byte first, so Be32(5) is 00 00 00 05. The later tests cover
// files larger than the cursor's buffer, read errors, file positions, and lengths filled in
// afterwards.
std::string Be32(uint32_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
            static_cast<char>(n)};
}

// Four bytes of value 1 separate the messages of format 'M'.
const std::string kCtrlA4(4, '\1');

// What one reader made of a file: the messages in order, then how it ended
// ("end", "error" for -1 / Damaged, "unknown" for UnknownFormat).
struct Outcome {
    std::vector<std::string> messages;
    std::string ending;
};

constexpr int kMaxRecords = 1000;  // bounds the loops should a reader not advance

// Collects messages through the stdio form of nextmessage, whose result is a length above 0, 0 at
// the end, or a negative number on error. An unknown letter also comes out as "error" here, since
// there is no separate result for it.
Outcome RunNextmessage(const std::string &path, char letter) {
    Outcome out;
    FILE *file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(nullptr, file);
    // EXPECT_NE records the failure but does not leave the function, and ASSERT_NE cannot be used
    // in one that returns a value.
    if (!file) return out;
    for (int i = 0; i < kMaxRecords; i++) {
        int32_t length = qv::nextmessage(file, letter);
        if (length <= 0) {
            out.ending = length == 0 ? "end" : "error";
            break;
        }
        long start = std::ftell(file);
        std::string message(static_cast<size_t>(length), '\0');
        // Shrinks the string to the bytes really read, so a short read shows as a shorter message
        // instead of one padded with zeros.
        message.resize(std::fread(message.data(), 1, message.size(), file));
        out.messages.push_back(message);
        // The next call expects the stream behind this message, so the position is set from its
        // start and length and not left to the read.
        std::fseek(file, start + length, SEEK_SET);
    }
    std::fclose(file);
    return out;
}

// Collects messages through CutSoupMessage on a stdio stream. The cutter wants the file size as
// well, which is found by seeking to the end and back before the first call.
Outcome RunCutter(const std::string &path, char letter) {
    Outcome out;
    FILE *file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(nullptr, file);
    if (!file) return out;
    std::fseek(file, 0, SEEK_END);
    int64_t size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    for (int i = 0; i < kMaxRecords; i++) {
        qv::SoupMessageSpan span;
        qv::SoupCutResult result = qv::CutSoupMessage(file, letter, size, span);
        if (result != qv::SoupCutResult::Message) {
            out.ending = result == qv::SoupCutResult::End       ? "end"
                         : result == qv::SoupCutResult::Damaged ? "error"
                                                                : "unknown";
            break;
        }
        // The cutter leaves the stream on the first byte of the message, and span.end is one past
        // its last. For Be32(5) + "hello" the span is 4 to 9, and the next length would be read at
        // 9.
        EXPECT_EQ(span.start, std::ftell(file));
        EXPECT_LE(span.end, size);
        std::string message(static_cast<size_t>(span.end - span.start), '\0');
        EXPECT_EQ(message.size(), std::fread(message.data(), 1, message.size(), file));
        out.messages.push_back(message);
        std::fseek(file, static_cast<long>(span.end), SEEK_SET);
    }
    std::fclose(file);
    return out;
}

// The gateway's cutter on a SoupFileCursor, reading the messages with
// pread as the import does.
Outcome RunCursor(const std::string &path, char letter) {
    Outcome out;
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    if (fd < 0) return out;
    struct stat st {};
    fstat(fd, &st);
    qv::SoupFileCursor file(fd);
    for (int i = 0; i < kMaxRecords; i++) {
        qv::SoupMessageSpan span;
        qv::SoupCutResult result = qv::CutSoupMessage(file, letter, st.st_size, span);
        // Checked before the result, because a failed read looks like an ordinary end of file to
        // the cutter.
        EXPECT_EQ(0, file.Error());
        if (result != qv::SoupCutResult::Message) {
            out.ending = result == qv::SoupCutResult::End       ? "end"
                         : result == qv::SoupCutResult::Damaged ? "error"
                                                                : "unknown";
            break;
        }
        EXPECT_EQ(span.start, file.Offset());
        std::string message(static_cast<size_t>(span.end - span.start), '\0');
        // pread takes its own offset and does not move the descriptor's, so fetching the message
        // cannot disturb the cursor.
        EXPECT_EQ(static_cast<ssize_t>(message.size()),
                  pread(fd, message.data(), message.size(), span.start));
        out.messages.push_back(message);
        file.MoveTo(span.end);
    }
    close(fd);
    return out;
}

// The fetcher's split on a SoupFileCursor, as the posters read reply files.
Outcome RunNextmessageCursor(const std::string &path, char letter) {
    Outcome out;
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    if (fd < 0) return out;
    struct stat st {};
    fstat(fd, &st);
    qv::SoupFileCursor file(fd);
    for (int i = 0; i < kMaxRecords; i++) {
        int32_t length = qv::nextmessage(file, letter, st.st_size);
        EXPECT_EQ(0, file.Error());
        if (length <= 0) {
            out.ending = length == 0 ? "end" : "error";
            break;
        }
        std::string message(static_cast<size_t>(length), '\0');
        // Taken before the read, so that start + length counts from the first byte of the message.
        int64_t start = file.Offset();
        message.resize(file.Read(reinterpret_cast<unsigned char *>(message.data()), message.size()));
        out.messages.push_back(message);
        file.MoveTo(start + length);
    }
    close(fd);
    return out;
}

bool operator==(const Outcome &a, const Outcome &b) {
    return a.messages == b.messages && a.ending == b.ending;
}

// A null pastEndTail means that no record runs past the end of the file. An empty one means that a
// length was announced with no byte behind it.
struct Case {
    const char *name;
    char letter;
    std::string bytes;
    std::vector<std::string> messages;  // what both readers find
    const char *ending;                 // how both end
    // A record that runs past the end of the file: the poster takes the
    // bytes that are there, the gateway calls the file damaged.
    const char *pastEndTail = nullptr;
};

std::vector<Case> Cases() {
    // With 255 letters before it, "From inside" would open a new piece if a reader took lines in
    // pieces of 255 and forgot that it was still inside one. It must stay part of the message.
    std::string longLine(255, 'x');
    // Some rows depend on exact bytes. 0x80000000 is negative as a signed 32-bit length, and
    // "\0\0"s needs its suffix, since a plain literal would end at the first zero. Empty records
    // are skipped inside the reader, because a returned length of 0 already means the end.
    return {
        {"empty u", 'u', "", {}, "end"},
        {"empty m", 'm', "", {}, "end"},
        {"empty M", 'M', "", {}, "end"},
        {"empty b", 'b', "", {}, "end"},
        {"empty B", 'B', "", {}, "end"},
        {"binary records", 'b', Be32(5) + "hello" + Be32(3) + "abc", {"hello", "abc"}, "end"},
        {"binary news", 'B', Be32(2) + "hi", {"hi"}, "end"},
        {"one to three bytes left", 'b', Be32(5) + "hello" + "\0\0"s, {"hello"}, "end"},
        {"empty record passed over", 'b', Be32(0) + Be32(2) + "hi" + Be32(0), {"hi"}, "end"},
        {"negative length", 'b', Be32(0x80000000u) + "abc", {}, "error"},
        {"shorter than announced", 'b', Be32(10) + "abc", {}, "error", "abc"},
        {"past end after good one", 'B', Be32(2) + "ok" + Be32(100) + "x", {"ok"}, "error", "x"},
        {"length and nothing after", 'b', Be32(2) + "ok" + Be32(7), {"ok"}, "error", ""},
        {"mailbox",
         'm',
         "From a@b Mon Jun  5 09:03:07 2000\nSubject: 1\n\nbody\n>From quoted\nfrom lower\n"
         "From c@d Mon Jun  5 09:03:08 2000\nSubject: 2\n\nx\n",
         {"Subject: 1\n\nbody\n>From quoted\nfrom lower\n", "Subject: 2\n\nx\n"},
         "end"},
        {"mailbox long line keeps mid-line From",
         'm',
         "From a\n" + longLine + "From inside\nFrom b\nsecond",
         {longLine + "From inside\n", "second"},
         "end"},
        {"mailbox empty message passed over", 'm', "From a\nFrom b\ntext\n", {"text\n"}, "end"},
        {"mailbox without separator", 'm', "Subject: x\n\nbody\n", {}, "error"},
        {"mmdf starting with separator",
         'M',
         kCtrlA4 + "\nHeader: 1\n\nbody\n" + kCtrlA4 + "\n" + kCtrlA4 + "\r\nHeader: 2\n\nb2\n" +
             kCtrlA4 + "\n",
         {"Header: 1\n\nbody\n", "Header: 2\n\nb2\n"},
         "end"},
        {"mmdf last message to end of file",
         'M',
         "Header: 1\n\n\1\1\1 three\n" + kCtrlA4 + "Header: 2\n\ntail",
         {"Header: 1\n\n\1\1\1 three\n", "Header: 2\n\ntail"},
         "end"},
        {"mmdf separators only", 'M', kCtrlA4 + "\n\r\n" + kCtrlA4, {}, "end"},
        {"rnews batch", 'u', "#! rnews 5\nhello#! rnews 3\nabc", {"hello", "abc"}, "end"},
        {"rnews blanks sign and trailing text", 'u', "#! rnews   +3 bytes\nabc", {"abc"}, "end"},
        {"rnews empty article passed over", 'u', "#! rnews 0\n#! rnews 2\nhi", {"hi"}, "end"},
        {"rnews long header line",
         'u',
         "#! rnews 3 " + std::string(300, 'y') + "\nabc",
         {"abc"},
         "end"},
        {"rnews wrong mark", 'u', "#!rnews 3\nabc", {}, "error"},
        {"rnews mark case", 'u', "#! RNEWS 3\nabc", {}, "error"},
        {"rnews negative", 'u', "#! rnews -3\nabc", {}, "error"},
        {"rnews no number", 'u', "#! rnews x\nabc", {}, "error"},
        {"rnews too large", 'u', "#! rnews 99999999999\nabc", {}, "error"},
        {"rnews bad second header", 'u', "#! rnews 2\nhi\n#! rnews 1\nx", {"hi"}, "error"},
        {"rnews past end", 'u', "#! rnews 10\nabc", {}, "error", "abc"},
        {"unknown letter", 'x', "data", {}, "unknown"},
    };
}

TEST(SoupMessage, BothReadersAgreeOnEveryLetter) {
    qvtest::TempDir dir;
    for (const Case &c : Cases()) {
        SCOPED_TRACE(c.name);
        qvtest::WriteFile(dir / "00000000.MSG", c.bytes);
        Outcome cut = RunCutter(dir / "00000000.MSG", c.letter);
        Outcome next = RunNextmessage(dir / "00000000.MSG", c.letter);
        // Each stdio reader is compared with its cursor form first, so the checks against the
        // table below hold for all four.
        EXPECT_TRUE(next == RunNextmessageCursor(dir / "00000000.MSG", c.letter));
        EXPECT_TRUE(cut == RunCursor(dir / "00000000.MSG", c.letter));

        EXPECT_EQ(c.messages, cut.messages);
        EXPECT_EQ(c.ending, cut.ending);

        // The table describes the cutter; what nextmessage should find is derived from it. Be32(2)
        // + "ok" + Be32(100) + "x" gives the cutter "ok" and then an error, but nextmessage "ok",
        // "x" and a normal end. An empty tail adds nothing, as no empty message is reported.
        std::vector<std::string> posted = c.messages;
        if (c.pastEndTail && *c.pastEndTail) posted.push_back(c.pastEndTail);
        EXPECT_EQ(posted, next.messages);
        std::string nextEnding = c.ending;
        if (c.pastEndTail) nextEnding = "end";
        if (nextEnding == "unknown") nextEnding = "error";
        EXPECT_EQ(nextEnding, next.ending);
    }
}

TEST(SoupMessage, CursorCutsFilesLargerThanItsBuffer) {
    // Records of many sizes, so that headers and messages cross the ends
    // of the cursor's buffer everywhere.
    std::string rnews, binary, mailbox;
    // A fixed seed gives the same sizes on every run, and the unsigned arithmetic wraps at 32 bits
    // by definition.
    uint32_t seed = 7;
    for (int i = 0; i < 400; i++) {
        seed = seed * 1103515245u + 12345u;
        // The top 12 bits give 0 to 4095 letters; the first seed gives 3270. The line end added
        // next keeps every message from being empty, since empty ones are passed over and the
        // count would fall below 400. Lower-case letters cannot form a "From " line.
        std::string text(seed >> 20, static_cast<char>('a' + i % 26));
        text += "\n";
        rnews += "#! rnews " + std::to_string(text.size()) + "\n" + text;
        binary += Be32(static_cast<uint32_t>(text.size())) + text;
        mailbox += "From x\n" + text;
    }
    qvtest::TempDir dir;
    for (auto [letter, bytes] : {std::pair{'u', &rnews}, {'b', &binary}, {'m', &mailbox}}) {
        SCOPED_TRACE(letter);
        // Makes sure the cursor has to refill several times; should its buffer grow, this fails
        // instead of the test quietly losing its point.
        ASSERT_GT(bytes->size(), 3 * qv::kSoupCursorBuffer);
        qvtest::WriteFile(dir / "big.MSG", *bytes);
        Outcome cursor = RunCursor(dir / "big.MSG", letter);
        // The count is checked on its own, because readers that all stopped early at the same
        // place would still agree.
        EXPECT_EQ(400u, cursor.messages.size());
        EXPECT_TRUE(RunCutter(dir / "big.MSG", letter) == cursor);
        EXPECT_TRUE(RunNextmessageCursor(dir / "big.MSG", letter) == cursor);
    }
}

TEST(SoupMessage, CursorKeepsAReadError) {
    // A folder opens but cannot be read: the cutter sees the end of the
    // file, the cursor keeps why.
    qvtest::TempDir dir;
    int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    qv::SoupFileCursor file(fd);
    qv::SoupMessageSpan span;
    // The size of 100 is made up, so the end reported here comes from the failed read and not from
    // an empty file. A caller has to ask Error() to tell the two apart.
    EXPECT_EQ(qv::SoupCutResult::End, qv::CutSoupMessage(file, 'b', 100, span));
    EXPECT_EQ(EISDIR, file.Error());
    close(fd);
}

TEST(SoupMessage, NextmessageLeavesTheFileAtTheMessage) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "m.MSG", "From a\nfirst\nFrom b\nsecond\n");
    FILE *file = std::fopen((dir / "m.MSG").c_str(), "rb");
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(6, qv::nextmessage(file, 'm'));
    // "From a\n" takes bytes 0 to 6, so the message starts at 7 and its 6 bytes end before 13. The
    // second separator fills 13 to 19, which puts the next message at 20 and its end at 27, the
    // end of the file.
    EXPECT_EQ(7, std::ftell(file));
    // The caller seeks to the end of the message before the next call.
    std::fseek(file, 13, SEEK_SET);
    ASSERT_EQ(7, qv::nextmessage(file, 'm'));
    EXPECT_EQ(20, std::ftell(file));
    std::fseek(file, 27, SEEK_SET);
    EXPECT_EQ(0, qv::nextmessage(file, 'm'));
    std::fclose(file);
}

TEST(SoupMessage, LengthPrefixWrittenLaterIsReadBack) {
    qvtest::TempDir dir;
    FILE *file = std::fopen((dir / "b.MSG").c_str(), "w+b");
    ASSERT_NE(nullptr, file);
    for (const std::string message : {"From: a\n\nfirst\n", "From: b\n\nsecond one\n"}) {
        long at = std::ftell(file);
        ASSERT_TRUE(qv::WriteSoupLength(file, 0));  // placeholder until the end is known
        std::fwrite(message.data(), 1, message.size(), file);
        long end = std::ftell(file);
        std::fseek(file, at, SEEK_SET);
        // The 4 bytes of the length itself are not counted. The first record starts at 0 and ends
        // at 19, giving 15; the second runs from 19 to 43, giving 20.
        ASSERT_TRUE(qv::WriteSoupLength(file, static_cast<uint32_t>(end - at - 4)));
        // Without going back to the end, the next record would overwrite the message just written.
        std::fseek(file, end, SEEK_SET);
    }
    std::fclose(file);
    EXPECT_EQ(Be32(15), qvtest::ReadFile(dir / "b.MSG").substr(0, 4));
    Outcome next = RunNextmessage(dir / "b.MSG", 'b');
    EXPECT_EQ((std::vector<std::string>{"From: a\n\nfirst\n", "From: b\n\nsecond one\n"}),
              next.messages);
    EXPECT_EQ("end", next.ending);
}

}  // namespace
