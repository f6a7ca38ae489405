// text_pass_test.cpp - empty-line rules, the 78/76 and 255 breaks,
// StripKludges, truncate text and the split arithmetic of import text,
// written into a sink's own block and into room lent to it.

#include "import/text_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the text, with "<INFO>" and "<NEXT>" where the sink was called.
class RecordingBase : public qv::TextSink {
  public:
    using qv::TextSink::TextSink;
    void InfoBlock() override {
        Drain();
        out.append("<INFO>");
    }
    void NextPart() override {
        Drain();
        out.append("<NEXT>");
    }
    std::string Output() {
        Drain();
        return out;
    }

  protected:
    void Deliver(std::string_view bytes) override { out.append(bytes); }
    std::string out;
};

// The record in a block as small as a sink's block can be, so lines of
// every length also cross block boundaries.
class RecordingSink : public RecordingBase {
  public:
    RecordingSink() : RecordingBase(0) {}
};

// The same record through room its receiver lends, as the import's packet
// lends its block: each time as little as a sink may be lent.
class LentRoomSink : public RecordingBase {
  public:
    LentRoomSink() : RecordingBase(LentRoom{}) {}

  protected:
    Room Lend(size_t used, bool again) override {
        out.append(room.data(), used);
        if (!again) return {};
        room.assign(kMinBlock, '#');
        return {room.data(), room.size()};
    }

  private:
    std::string room;
};

struct Line {
    std::string text;
    bool header;
};

// Runs the counting run and the writing run, into a sink's own block and
// into lent room; checks that all agree.
std::string RunPass(const std::vector<Line> &lines, const qv::TextPassOptions &options,
                    long *parts = nullptr) {
    qv::TextPass counting, writing, lentWriting;
    RecordingSink sink;
    LentRoomSink lent;
    counting.Start(options, nullptr);
    writing.Start(options, &sink);
    lentWriting.Start(options, &lent);
    for (const auto &line : lines) {
        counting.Line(line.text, line.header);
        writing.Line(line.text, line.header);
        lentWriting.Line(line.text, line.header);
    }
    EXPECT_EQ(counting.Parts(), writing.Parts());
    EXPECT_EQ(counting.Parts(), lentWriting.Parts());
    if (parts) *parts = writing.Parts();
    std::string text = sink.Output();
    EXPECT_EQ(text, lent.Output()) << "lent room";
    return text;
}

std::vector<Line> Message(const std::vector<std::string> &header,
                          const std::vector<std::string> &body) {
    std::vector<Line> lines;
    for (const auto &h : header) lines.push_back({h, true});
    lines.push_back({"", true});
    for (const auto &b : body) lines.push_back({b, false});
    return lines;
}

TEST(TextPass, EmptyLines) {
    qv::TextPassOptions strip{qv::StripKludgesKind::Yes, "", false, 0, {}};
    struct Row {
        const char *what;
        std::vector<std::string> body;
        std::string want;
    } rows[] = {
        {"dropped after the header", {"", "", "", "text"}, "<INFO>text\r"},
        {"kept between text", {"a", "", "", "b"}, "<INFO>a\r\r\rb\r"},
        {"dropped at the end", {"a", "", ""}, "<INFO>a\r"},
        {"a long run kept", {"a", "", "", "", "", "", "", "", "", "", "", "", "", "b"},
         "<INFO>a\r" + std::string(12, '\r') + "b\r"},
        {"kept before a long line",
         {"a", "", std::string(300, 'c')},
         "<INFO>a\r\r" + std::string(255, 'c') + "\r" + std::string(45, 'c') + "\r"},
        {"no body", {}, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.want, RunPass(Message({"Subject: x"}, row.body), strip));
    }
}

TEST(TextPass, Breaks) {
    // A header line of 100 characters with blanks: the first kludge piece
    // ends after the last non-alphanumeric character among positions
    // 32 to 77, the rest follows after 0x01 and two blanks.
    std::string header = "X-Long: " + std::string(60, 'a') + " " + std::string(31, 'b');
    ASSERT_EQ(100u, header.size());
    std::string out = RunPass(Message({header}, {}), {});
    EXPECT_EQ("\x01" + header.substr(0, 69) + "\r\x01  " + header.substr(69) + "\r", out);

    // No break character at all: pieces of exactly 78 and then 76.
    std::string solid(200, 'k');
    out = RunPass(Message({solid}, {}), {});
    EXPECT_EQ("\x01" + solid.substr(0, 78) + "\r\x01  " + solid.substr(78, 76) + "\r\x01  " +
                  solid.substr(154) + "\r",
              out);

    // A body line of 600 letters: 255, 255 and 90.
    qv::TextPassOptions strip{qv::StripKludgesKind::Yes, "", false, 0, {}};
    std::string letters(600, 'x');
    out = RunPass(Message({"Subject: x"}, {letters}), strip);
    EXPECT_EQ("<INFO>" + std::string(255, 'x') + "\r" + std::string(255, 'x') + "\r" +
                  std::string(90, 'x') + "\r",
              out);

    // A break character before position 32 is not used.
    std::string early = "ab " + std::string(300, 'y');
    out = RunPass(Message({"Subject: x"}, {early}), strip);
    EXPECT_EQ("<INFO>" + early.substr(0, 255) + "\r" + early.substr(255) + "\r", out);
}

TEST(TextPass, StripKludges) {
    std::vector<std::string> header = {"Path: a!b",         "Newsgroups: comp.os",    "Received: x",
                                       "References: <a@b>", "X-MailPassword: secret", "A:"};
    struct Row {
        qv::StripKludgesKind kind;
        const char *want;
    } rows[] = {
        {qv::StripKludgesKind::No,
         "\x01Path: a!b\r\x01Newsgroups: comp.os\r\x01Received: x\r\x01References: <a@b>\r"},
        {qv::StripKludgesKind::Some, "\x01Newsgroups: comp.os\r"},
        {qv::StripKludgesKind::Yes, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(static_cast<int>(row.kind));
        EXPECT_EQ(row.want, RunPass(Message(header, {}), {row.kind, "", false, 0, {}}));
    }
}

TEST(TextPass, HostileBytesInText) {
    std::string body(
        "a\0b\x01"
        "c",
        5);
    EXPECT_EQ("<INFO>a b c\r",
              RunPass(Message({}, {body}), {qv::StripKludgesKind::Yes, "", false, 0, {}}));
}

// The copy works in words of eight bytes: a NUL or 0x01 is found at every
// place of lines of every length up to the 255 break.
TEST(TextPass, HostileBytesAtEveryPlace) {
    for (size_t length : {1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 254, 255}) {
        for (size_t at : {size_t{0}, length / 2, length - 1}) {
            for (char bad : {'\0', '\x01'}) {
                SCOPED_TRACE(testing::Message() << length << " " << at << " " << int(bad));
                std::string line(length, 'x');
                line[at] = bad;
                std::string want = line;
                want[at] = ' ';
                std::string got = RunPass(Message({}, {line, "end"}),
                                          {qv::StripKludgesKind::Yes, "", false, 0, {}});
                EXPECT_EQ("<INFO>" + want + "\rend\r", got);
            }
        }
    }
}

TEST(TextPass, Truncate) {
    long parts = 0;
    std::vector<std::string> body;
    for (int i = 0; i < 100; i++) body.push_back(std::string(60, 'a'));
    body[10] = "-- To unsubscribe, write to the list";
    std::string out =
        RunPass(Message({"Subject: x"}, body),
                {qv::StripKludgesKind::Yes, "unsubscribe", false, 2048 - 512, {}}, &parts);
    EXPECT_EQ(1, parts);
    EXPECT_EQ(6u + 10 * 61, out.size());
}

TEST(TextPass, IgnoredTextWritesNothing) {
    long parts = 0;
    std::vector<std::string> body(100, std::string(60, 'a'));
    EXPECT_EQ("", RunPass(Message({"Subject: x"}, body), {qv::StripKludgesKind::No, "", true, 1536, {}},
                          &parts));
    EXPECT_EQ(1, parts);
}

TEST(TextPass, SplitHundredLines) {
    // ImportLimit 2048 is 1536 after the reserve; 100 lines of 60
    // characters split before lines 21, 41, 61 and 81.
    std::vector<std::string> body;
    for (int i = 1; i <= 100; i++) {
        std::string line = std::to_string(i);
        body.push_back(line + std::string(60 - line.size(), '.'));
    }
    long parts = 0;
    std::string out = RunPass(Message({"Subject: x"}, body),
                              {qv::StripKludgesKind::Yes, "", false, 1536, {}}, &parts);
    EXPECT_EQ(5, parts);
    const std::string next =
        "\r[continued in next message]\r<NEXT>[continued from previous message]\r\r";
    for (int before : {21, 41, 61, 81}) {
        SCOPED_TRACE(before);
        EXPECT_NE(std::string::npos, out.find(body[before - 2] + "\r" + next + body[before - 1]));
    }
    size_t count = 0;
    for (size_t pos = 0; (pos = out.find("<NEXT>", pos)) != std::string::npos; pos++) count++;
    EXPECT_EQ(4u, count);
    EXPECT_EQ(body.back() + "\r", out.substr(out.size() - 61));
}

}  // namespace
