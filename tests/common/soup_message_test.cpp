// soup_message_test.cpp - cutting SOUP message files: the fetcher's
// nextmessage and the gateway's CutSoupMessage on every format letter,
// and that both find the same messages.

#include "common/soup_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace std::string_literals;

std::string Be32(uint32_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
            static_cast<char>(n)};
}

const std::string kCtrlA4(4, '\1');

// What one reader made of a file: the messages in order, then how it ended
// ("end", "error" for -1 / Damaged, "unknown" for UnknownFormat).
struct Outcome {
    std::vector<std::string> messages;
    std::string ending;
};

constexpr int kMaxRecords = 100;  // bounds the loops should a reader not advance

Outcome RunNextmessage(const std::string &path, char letter) {
    Outcome out;
    FILE *file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(nullptr, file);
    if (!file) return out;
    for (int i = 0; i < kMaxRecords; i++) {
        int32_t length = qv::nextmessage(file, letter);
        if (length <= 0) {
            out.ending = length == 0 ? "end" : "error";
            break;
        }
        long start = std::ftell(file);
        std::string message(static_cast<size_t>(length), '\0');
        message.resize(std::fread(message.data(), 1, message.size(), file));
        out.messages.push_back(message);
        std::fseek(file, start + length, SEEK_SET);
    }
    std::fclose(file);
    return out;
}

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
    std::string longLine(255, 'x');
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

        EXPECT_EQ(c.messages, cut.messages);
        EXPECT_EQ(c.ending, cut.ending);

        std::vector<std::string> posted = c.messages;
        if (c.pastEndTail && *c.pastEndTail) posted.push_back(c.pastEndTail);
        EXPECT_EQ(posted, next.messages);
        std::string nextEnding = c.ending;
        if (c.pastEndTail) nextEnding = "end";
        if (nextEnding == "unknown") nextEnding = "error";
        EXPECT_EQ(nextEnding, next.ending);
    }
}

TEST(SoupMessage, NextmessageLeavesTheFileAtTheMessage) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "m.MSG", "From a\nfirst\nFrom b\nsecond\n");
    FILE *file = std::fopen((dir / "m.MSG").c_str(), "rb");
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(6, qv::nextmessage(file, 'm'));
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
        ASSERT_TRUE(qv::WriteSoupLength(file, static_cast<uint32_t>(end - at - 4)));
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
