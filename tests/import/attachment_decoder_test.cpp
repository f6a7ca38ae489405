// attachment_decoder_test.cpp - base64, UU and quoted-printable content of
// imported messages through both passes: which lines stay in the text,
// which files are written where, what is announced.

#include "import/attachment_decoder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "frame/gateway_config.h"
#include "frame/gateway_log.h"
#include "support/test_support.h"

namespace {

using qv::AttachAction;
using qv::DecodePass;
using qv::MimeLine;

// Sends whole messages through the decoder in a scan pass and then a write pass, and compares the
// text that stays, the files, the console lines and the attachment subject. The encoders and part
// builders make the messages. RunPass splits them into header and body lines and calls the decoder
// in the order it needs, while PassOutput collects what comes back. Import joins both passes on
// one decoder and checks that they agree on the subject. That decoder lives through a whole test,
// so files and state left by one import meet the next.
std::string Base64(const std::string &bytes, size_t width = 76) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out, line;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes form one 24-bit number, first byte on top; bytes beyond the end count as
        // zero.
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        line += kAlphabet[n >> 18 & 63];
        line += kAlphabet[n >> 12 & 63];
        // A last group of one byte ends in "==" and one of two bytes in "=", so "A" becomes
        // "QQ==".
        line += i + 1 < bytes.size() ? kAlphabet[n >> 6 & 63] : '=';
        line += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
        // The line grows by 4 characters at a time, so the default width of 76 is met exactly. A
        // width that is no multiple of 4 would be overrun to the next one.
        if (line.size() >= width) {
            out += line + "\n";
            line.clear();
        }
    }
    // Data that fills its last line has been written already and gets no extra empty line.
    if (!line.empty()) out += line + "\n";
    return out;
}

std::string Uu(const std::string &bytes) {
    // Zero is written as a backtick and not as a blank, so that no line ends in blanks that could
    // be dropped on the way.
    auto enc = [](unsigned v) { return static_cast<char>(v == 0 ? '`' : v + 32); };
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 45) {
        std::string chunk = bytes.substr(i, 45);
        // The line starts with its number of data bytes; a full line of 45 starts with "M".
        out += enc(static_cast<unsigned>(chunk.size()));
        for (size_t k = 0; k < chunk.size(); k += 3) {
            // A short last group is filled up with zero bytes, and the count at the start of the
            // line tells the reader to drop them.
            unsigned char a = chunk[k], b = k + 1 < chunk.size() ? chunk[k + 1] : 0,
                          c = k + 2 < chunk.size() ? chunk[k + 2] : 0;
            out += enc(a >> 2);
            out += enc((a & 3) << 4 | b >> 4);
            out += enc((b & 15) << 2 | c >> 6);
            out += enc(c & 63);
        }
        out += "\n";
    }
    // A line with count 0 ends the data. The "end" line is left to the caller.
    return out + "`\n";
}

std::string Bytes(size_t count, unsigned seed = 1) {
    std::string out;
    // 131 is odd, so 256 bytes in a row are all different and longer data holds NUL, CR and line
    // feed too. The seed shifts the start, which keeps files of one message apart.
    for (size_t i = 0; i < count; i++) out += static_cast<char>((i * 131 + seed * 7) & 0xFF);
    return out;
}

// The text of one pass: body lines that stay, "A:" announcements and "R:"
// restored message bytes, in order.
struct PassOutput : qv::AttachmentTextSink {
    std::vector<std::string> text;
    // RunPass sets this before the pass begins, since restored text is cut out of it by offset.
    std::string message;
    bool endOfText = false;
    void WriteAnnouncement(std::string_view line) override {
        text.push_back("A:" + std::string(line));
    }
    // The offsets count from the start of the whole message, and the end is the first byte not
    // restored. They are the ones RunPass hands to BodyLine.
    void RestoreEncodedText(uint64_t begin, uint64_t end) override {
        text.push_back("R:" + message.substr(begin, end - begin));
    }
};

// Feeds a message through the decoder as the import passes do: header lines
// up to the empty line, body lines (trailing blanks dropped outside UU
// blocks, soft line breaks joined in quoted-printable), part headers after
// each boundary.
void RunPass(qv::AttachmentDecoder &decoder, const qv::AttachmentContext &context, DecodePass pass,
             const std::string &message, PassOutput &out) {
    out.message = message;
    decoder.BeginPass(context, pass, &out);
    bool inHeader = true;
    size_t pos = 0;
    // Returns the next line without its line feed and moves the position past it. A last line
    // without a line feed runs to the end of the message.
    auto physical = [&]() {
        size_t nl = message.find('\n', pos);
        std::string line =
            message.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? message.size() : nl + 1;
        return line;
    };
    while (pos < message.size()) {
        // Taken before the line is read, and the position after any joining, so the range given to
        // BodyLine covers all physical lines of a joined one, line feeds included.
        size_t begin = pos;
        std::string line = physical();
        if (inHeader) {
            if (line.empty()) {
                decoder.HeaderEnd();
                inHeader = false;
            } else {
                decoder.HeaderLine(line);
            }
            continue;
        }
        // In UU data a blank can stand for zero bits, so trimming there would lose bytes.
        if (!decoder.InUuBlock())
            while (!line.empty() && line.back() == ' ') line.pop_back();
        // A loop, because the joined line may end in "=" again. At the end of the message there is
        // nothing to join and just the "=" goes. The blanks were trimmed before, so one in front
        // of the "=" stays.
        while (decoder.QuotedPrintable() && !line.empty() && line.back() == '=') {
            line.pop_back();
            if (pos < message.size()) line += physical();
        }
        std::string_view text;
        MimeLine result = decoder.BodyLine(line, begin, pos, text);
        if (result == MimeLine::Text) out.text.emplace_back(text);
        // A boundary line leads back to header lines until the next empty line.
        if (result == MimeLine::PartHeader) inHeader = true;
        if (result == MimeLine::EndOfText) {
            out.endOfText = true;
            // What follows the closing boundary is not read at all.
            break;
        }
    }
    // Reached on every way out of the loop, also when the message ends inside its header and
    // HeaderEnd was not called.
    decoder.EndMessage();
}

class AttachmentDecoderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(tmp.path() + "in");
        std::filesystem::create_directory(tmp.path() + "dec");
        // The closing slash is needed, the tests append file names directly.
        config.InboundDir = tmp.path() + "in/";
        config.DecodeDir = tmp.path() + "dec/";
    }
    qv::AttachmentContext Context(bool news = false, bool junk = false,
                                  bool wrongPassword = false) {
        // The fourth argument stays false here; the test that needs it true makes its context
        // itself.
        return qv::MakeAttachmentContext(config, news, junk, false, wrongPassword);
    }

    // Both passes; the first pass's subject, the second's text and console.
    struct Result {
        std::string firstSubject;
        bool firstHasFiles = false;
        PassOutput text;
        std::string console;
        long files = 0;
    };
    Result Import(const std::string &message, const qv::AttachmentContext &context) {
        Result result;
        PassOutput first;
        RunPass(decoder, context, DecodePass::Scan, message, first);
        // Read between the passes, since the write pass works on the same decoder.
        result.firstSubject = decoder.AttachmentSubject();
        result.firstHasFiles = decoder.HasFiles();
        // Captured for the write pass alone, so the expected console text holds nothing a scan
        // might print.
        testing::internal::CaptureStderr();
        RunPass(decoder, context, DecodePass::Write, message, result.text);
        result.console = testing::internal::GetCapturedStderr();
        result.files = decoder.FilesAnnounced();
        // The write pass has to arrive at the same file names that the scan put into the subject.
        EXPECT_EQ(result.firstSubject, decoder.AttachmentSubject()) << "passes disagree";
        return result;
    }
    std::vector<std::string> Files(const std::string &dir) {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(tmp.path() + dir))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no fixed order, the expected lists are sorted.
        std::sort(names.begin(), names.end());
        return names;
    }

    qvtest::TempDir tmp;
    qv::GatewayConfig config;
    qv::GatewayLog log;
    // Must come after the log, which it takes when it is built; members are built in the order
    // they stand here.
    qv::AttachmentDecoder decoder{log};
};

// The parts bring their own opening boundary lines, so just the closing one is added. The epilogue
// is there to show that reading stops before it.
std::string Multipart(const std::string &parts) {
    return "From: a@b.example\nContent-Type: multipart/mixed; boundary=\"XyZ\"\n\n"
           "preamble\n" +
           parts + "--XyZ--\nepilogue after the closing boundary\n";
}

// The text has to end in a line feed, or the next boundary would not start a line.
std::string TextPart(const std::string &text) {
    return "--XyZ\nContent-Type: text/plain; charset=us-ascii\n\n" + text;
}

// An empty name leaves the parameter out, so the decoder has to number the file. The extra line
// feed after the data puts an empty line into the message, which the tests find again as the last,
// empty text line.
std::string Base64Part(const std::string &name, const std::string &bytes) {
    std::string params = name.empty() ? "" : "; name=\"" + name + "\"";
    return "--XyZ\nContent-Type: application/octet-stream" + params +
           "\nContent-Transfer-Encoding: base64\n\n" + Base64(bytes) + "\n";
}

TEST_F(AttachmentDecoderTest, SinglePartBase64BecomesNumberedFile) {
    std::string data = Bytes(1000);
    std::string message = "From: a@b.example\nContent-Transfer-Encoding: base64\n\n" + Base64(data);
    Result r = Import(message, Context());
    EXPECT_EQ("00000000.ATT", r.firstSubject);
    EXPECT_TRUE(r.firstHasFiles);
    EXPECT_EQ(std::vector<std::string>{"00000000.ATT"}, Files("in"));
    EXPECT_EQ(data, qvtest::ReadFile(config.InboundDir + "00000000.ATT"));
    ASSERT_EQ(1u, r.text.text.size());
    // The announcement in the message ends in CR and line feed. The console line has other wording
    // around the same facts and ends in a line feed alone.
    EXPECT_EQ("A:[Quorvale decoded MIME-encoded file 00000000.ATT (1000 bytes)]\r\n",
              r.text.text[0]);
    EXPECT_EQ("\r* decoded MIME-encoded file 00000000.ATT (1000 bytes)\n", r.console);
    EXPECT_EQ(1, r.files);
    EXPECT_TRUE(decoder.HasFiles());
}

TEST_F(AttachmentDecoderTest, MultipartNamedFileAndRenameSequence) {
    std::string data = Bytes(3000, 2);
    std::string message =
        Multipart(TextPart("Hello,\nsee the report.\n") + Base64Part("report.zip", data));
    Result r = Import(message, Context());
    EXPECT_EQ("report.zip", r.firstSubject);
    EXPECT_EQ(data, qvtest::ReadFile(config.InboundDir + "report.zip"));
    std::vector<std::string> expected = {
        "preamble", "Hello,", "see the report.",
        "A:[Quorvale decoded MIME-encoded file report.zip (3000 bytes)]\r\n", ""};
    EXPECT_EQ(expected, r.text.text);
    EXPECT_TRUE(r.text.endOfText);  // the epilogue is never read

    // The same message again: the existing file is left alone.
    Result again = Import(message, Context());
    // The new name keeps its length: the last character of the extension gives way to a digit.
    EXPECT_EQ("report.zi0", again.firstSubject);
    EXPECT_EQ("\r* decoded MIME-encoded file report.zi0 (3000 bytes) (auto-renamed)\n",
              again.console);
    EXPECT_EQ("A:[Quorvale decoded MIME-encoded file report.zi0 (3000 bytes) (auto-renamed)]\r\n",
              again.text.text[3]);
    // Two imports came before these nine, so the next one is the twelfth of the same message and
    // has to be renamed for the eleventh time. One digit no longer does, and the extension becomes
    // z09.
    for (int i = 1; i <= 9; i++) Import(message, Context());
    Result eleventh = Import(message, Context());
    EXPECT_EQ("report.z09", eleventh.firstSubject);
    EXPECT_EQ(data, qvtest::ReadFile(config.InboundDir + "report.z09"));
    EXPECT_EQ(data, qvtest::ReadFile(config.InboundDir + "report.zip"));
}

TEST_F(AttachmentDecoderTest, TwoAttachmentsOfOneNameInOneMessage) {
    std::string message =
        Multipart(Base64Part("same.bin", Bytes(10, 1)) + Base64Part("same.bin", Bytes(20, 2)) +
                  Base64Part("", Bytes(5, 3)) + Base64Part("", Bytes(6, 4)));
    Result r = Import(message, Context());
    // The subject comes from the scan, so the second same.bin must count as a taken name there
    // already. Parts without a name are numbered on in the same way.
    EXPECT_EQ("same.bin same.bi0 00000000.ATT 00000001.ATT", r.firstSubject);
    EXPECT_EQ(Bytes(20, 2), qvtest::ReadFile(config.InboundDir + "same.bi0"));
    EXPECT_EQ(Bytes(6, 4), qvtest::ReadFile(config.InboundDir + "00000001.ATT"));
    EXPECT_EQ(4, r.files);
}

// With DecodeAll set, attachments go to the decode directory, but a packet stays in the inbound.
// The subject names both.
TEST_F(AttachmentDecoderTest, DecodeAllKeepsBundlesInInbound) {
    config.DecodeAll = true;
    std::string message =
        Multipart(Base64Part("12345678.PKT", "packet") + Base64Part("report.zip", "zip"));
    Result r = Import(message, Context());
    EXPECT_EQ(std::vector<std::string>{"12345678.PKT"}, Files("in"));
    EXPECT_EQ(std::vector<std::string>{"report.zip"}, Files("dec"));
    EXPECT_EQ("12345678.PKT report.zip", r.firstSubject);

    // News attachments always go to DecodeDir, and news gets no file-attach subject.
    config.DecodeAll = false;
    config.AttachNews = AttachAction::Decode;
    Result news = Import(Multipart(Base64Part("87654321.PKT", "news")), Context(true));
    EXPECT_EQ("", news.firstSubject);
    EXPECT_FALSE(news.firstHasFiles);
    EXPECT_TRUE(qvtest::FileExists(config.DecodeDir + "87654321.PKT"));
}

// With a wrong route password even a packet goes to the decode directory, although the inbound is
// its usual place.
TEST_F(AttachmentDecoderTest, WrongRoutePasswordNeverWritesToInbound) {
    Result r =
        Import(Multipart(Base64Part("12345678.PKT", "smuggled")), Context(false, false, true));
    EXPECT_TRUE(Files("in").empty());
    EXPECT_EQ(std::vector<std::string>{"12345678.PKT"}, Files("dec"));

    // With DecodeDir being the inbound, the attachment stays text.
    config.DecodeDir = config.InboundDir;
    Result same =
        Import(Multipart(Base64Part("12345678.PKT", "smuggled")), Context(false, false, true));
    EXPECT_TRUE(Files("in").empty());
    EXPECT_EQ("", same.firstSubject);
    EXPECT_NE(std::string::npos, same.console.find("* ignored MIME-encoded file 12345678.PKT"));
    // The 8 bytes encode to 12 characters, which leaves out the line feed. Entry 0 is the
    // preamble, so entry 1 is the encoded line, still in the text.
    EXPECT_EQ(Base64("smuggled").substr(0, 12), same.text.text[1]);
}

TEST_F(AttachmentDecoderTest, ActionsKillIgnoreAndJunk) {
    std::string data = Bytes(300);
    std::string message = Multipart(TextPart("text\n") + Base64Part("x.bin", data));
    std::string encoded = Base64(data);

    config.AttachNews = AttachAction::Kill;
    // A news context, so AttachNews decides and not AttachMail. The announcement is entry 2, after
    // the preamble and the text line.
    Result killed = Import(message, Context(true));
    EXPECT_TRUE(Files("dec").empty());
    EXPECT_EQ("A:[Quorvale killed MIME-encoded file x.bin (300 bytes)]\r\n", killed.text.text[2]);
    EXPECT_EQ("\r* killed MIME-encoded file x.bin (300 bytes)\n", killed.console);

    config.AttachMail = AttachAction::Ignore;
    Result ignored = Import(message, Context());
    EXPECT_EQ("", ignored.console);
    EXPECT_TRUE(Files("in").empty());
    // The data takes several lines, so the kept ones are joined again before the search.
    std::string kept;
    for (const std::string &line : ignored.text.text) kept += line + "\n";
    EXPECT_NE(std::string::npos, kept.find(encoded));
    EXPECT_EQ(0, ignored.files);

    config.AttachMail = AttachAction::Decode;
    // Junk overrides the Decode action set above. Unlike the Ignore action it is reported on the
    // console, but the text comes out the same.
    Result junk = Import(message, Context(false, true));
    EXPECT_TRUE(Files("in").empty());
    EXPECT_EQ("", junk.firstSubject);
    EXPECT_EQ("\r* ignored MIME-encoded file x.bin (300 bytes)\n", junk.console);
    EXPECT_EQ(ignored.text.text, junk.text.text);
}

// The body of the part is a lone "=", padding without data. The decoder counts 0 bytes and must
// leave no file, no name in the subject and no console line.
TEST_F(AttachmentDecoderTest, ZeroBytePartLeavesNothing) {
    std::string message = Multipart(TextPart("text\n") +
                                    "--XyZ\nContent-Type: a/b; name=\"empty.bin\"\n"
                                    "Content-Transfer-Encoding: base64\n\n=\n\n");
    Result r = Import(message, Context());
    EXPECT_TRUE(Files("in").empty());
    EXPECT_EQ("", r.firstSubject);
    EXPECT_FALSE(r.firstHasFiles);
    EXPECT_EQ("", r.console);
    EXPECT_EQ(0, r.files);
}

TEST_F(AttachmentDecoderTest, QuotedPrintableWithSoftBreak) {
    // "=E9" gives the single byte 0xE9 and "=3D" a plain "=", which must not be taken for a soft
    // break. The "=" at the line end joins "ok" and "ay".
    std::string message =
        "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n\n"
        "Caf=E9 =3D ok=\nay\nplain =\n";
    Result r = Import(message, Context());
    std::vector<std::string> expected = {"Caf\xE9 = okay", "plain "};  // a final soft break too
    EXPECT_EQ(expected, r.text.text);
    EXPECT_EQ("iso-8859-1", decoder.Content().charset);
}

TEST_F(AttachmentDecoderTest, AttachmentSubjectStaysBelow72) {
    // With ".bin" each name has 30 characters, so two and a blank make 61 and a third would make
    // 92. The third name is left out of the subject, but its file is still written.
    std::string a(26, 'a'), b(26, 'b'), c(26, 'c');
    std::string message = Multipart(Base64Part(a + ".bin", "1") + Base64Part(b + ".bin", "2") +
                                    Base64Part(c + ".bin", "3"));
    Result r = Import(message, Context());
    EXPECT_EQ(a + ".bin " + b + ".bin", r.firstSubject);
    EXPECT_EQ(61u, r.firstSubject.size());
    EXPECT_TRUE(r.firstHasFiles);
    EXPECT_EQ(3u, Files("in").size());
}

TEST_F(AttachmentDecoderTest, UuBlock) {
    std::string data = Bytes(200, 5);
    // The directories in the name must be dropped, leaving pic.gif in the inbound.
    std::string message = "Subject: uu\n\nHere it comes:\nbegin 644 ../../pic.gif\n" + Uu(data) +
                          "end\nThat was it.\n";
    // Ignored (junk): the whole block stays, "end" included.
    Result junk = Import(message, Context(false, true));
    // 200 bytes make 5 data lines, (200 + 44) / 45, and one line with count 0. The other 4 are the
    // begin and end lines and the text line on either side.
    EXPECT_EQ(4u + (data.size() + 44) / 45 + 1, junk.text.text.size());
    EXPECT_EQ("end", junk.text.text[junk.text.text.size() - 2]);
    EXPECT_EQ("\r* ignored UU-encoded file pic.gif (200 bytes)\n", junk.console);
    EXPECT_TRUE(Files("in").empty());

    Result r = Import(message, Context());
    EXPECT_EQ(data, qvtest::ReadFile(config.InboundDir + "pic.gif"));
    EXPECT_EQ("pic.gif", r.firstSubject);
    std::vector<std::string> expected = {
        "Here it comes:", "A:[Quorvale decoded UU-encoded file pic.gif (200 bytes)]\r\n",
        "That was it."};
    EXPECT_EQ(expected, r.text.text);
}

TEST_F(AttachmentDecoderTest, BeginLineWithoutDataStaysText) {
    // Kill would remove a real attachment, so the text coming back shows that the block was not
    // taken for one.
    config.AttachMail = AttachAction::Kill;
    std::string message =
        "Subject: run\n\nWe begin\nbegin 100 meters after the bridge\nand end there.\n";
    // "begin 100 meters after the bridge" has the shape of a UU start, a mode and a name. The line
    // after it is no UU data, so the held-back line is restored from the message and the next one
    // follows as text.
    Result r = Import(message, Context());
    std::vector<std::string> expected = {"We begin", "R:begin 100 meters after the bridge\n",
                                         "and end there."};
    EXPECT_EQ(expected, r.text.text);
    EXPECT_EQ("", r.console);
    EXPECT_EQ(0, r.files);
}

TEST_F(AttachmentDecoderTest, Base64Details) {
    // "-" counts as 63, invalid characters give no bytes, a line ending in
    // "==" ends the data, and the next line is text again.
    std::string message =
        "Content-Transfer-Encoding: base64\nContent-Type: a/b; name=\"d.bin\"\n\n"
        "QUJD--8=\nQQ==\nQUJD\n";
    Result r = Import(message, Context());
    // "QUJD" gives ABC and "--8=" gives two bytes 0xFF, since 63, 63 and 60 fill their 16 bits
    // with ones. "QQ==" adds the A, 6 bytes in all. The single "=" of the first line did not end
    // the data.
    EXPECT_EQ(std::string("ABC\xff\xff", 5) + "A", qvtest::ReadFile(config.InboundDir + "d.bin"));
    std::vector<std::string> expected = {
        "A:[Quorvale decoded MIME-encoded file d.bin (6 bytes)]\r\n", "QUJD"};
    EXPECT_EQ(expected, r.text.text);
}

TEST_F(AttachmentDecoderTest, SymlinkIsNeverWrittenThrough) {
    std::string victim = tmp.path() + "victim";
    qvtest::WriteFile(victim, "precious");
    // The link occupies the name of the attachment. It must count as an existing file, so the data
    // goes to the next free name and the target of the link keeps its content.
    ASSERT_EQ(0, ::symlink(victim.c_str(), (config.InboundDir + "report.zip").c_str()));
    Import(Multipart(Base64Part("report.zip", "evil")), Context());
    EXPECT_EQ("precious", qvtest::ReadFile(victim));
    EXPECT_EQ("evil", qvtest::ReadFile(config.InboundDir + "report.zi0"));
}

TEST_F(AttachmentDecoderTest, UnsafeNamesBecomeNumbered) {
    // "..", a name that ends in a slash and one with a control character leave nothing usable as a
    // file name, so each gets a number.
    Result r =
        Import(Multipart(Base64Part("..", "1") + Base64Part("dir/", "2") + Base64Part("a\tb", "3")),
               Context());
    EXPECT_EQ("00000000.ATT 00000001.ATT 00000002.ATT", r.firstSubject);
    EXPECT_EQ((std::vector<std::string>{"00000000.ATT", "00000001.ATT", "00000002.ATT"}),
              Files("in"));
}

TEST_F(AttachmentDecoderTest, FileThatCannotBeWrittenStaysText) {
    std::string data = Bytes(5000);
    std::string message = Multipart(TextPart("text\n") + Base64Part("big.bin", data));
    PassOutput first;
    // The scan runs without the limit, so the name is chosen as usual and the failure comes first
    // in the write pass.
    RunPass(decoder, Context(), DecodePass::Scan, message, first);

    // A file size limit makes the write fail as a full disk would.
    struct rlimit old;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    struct rlimit small = old;
    // Lowers the soft limit alone; a process may raise it again up to the hard limit, which the
    // cleanup below relies on.
    small.rlim_cur = 1024;
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the decoder can handle.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    PassOutput second;
    testing::internal::CaptureStderr();
    RunPass(decoder, Context(), DecodePass::Write, message, second);
    std::string console = testing::internal::GetCapturedStderr();
    // Restored before the checks, so that the limit does not hit files written later in this
    // process.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(Files("in").empty());
    // The scan had counted the file, so the failed write has to take it out of the subject and the
    // number of files. The part-written file is gone as well.
    EXPECT_EQ("", decoder.AttachmentSubject());
    EXPECT_EQ(0, decoder.FilesAnnounced());
    EXPECT_NE(std::string::npos, console.find("! Error writing decoded file"));
    // The whole encoded block comes back as one restored range, line feeds included, in the place
    // where the announcement would stand.
    std::vector<std::string> expected = {"preamble", "text", "R:" + Base64(data), ""};
    EXPECT_EQ(expected, second.text);
}

// From StartMessage on, the passes over a message after the first take the
// findings of its message header's Content- lines from the first pass: each
// pass must come out as a pass that scans every header line itself.
TEST_F(AttachmentDecoderTest, LaterPassesTakeTheMessageHeaderScan) {
    const struct {
        const char *name;
        std::string message;
    } rows[] = {
        {"quoted-printable text",
         "Content-Type: text/plain; charset=iso-8859-1\n"
         "Content-Transfer-Encoding: quoted-printable\n\nCaf=E9 =3D ok=\nay\n"},
        {"single-part base64 named after the Content- line",
         "From: a@b.example\nContent-Transfer-Encoding: base64\nX-Note: name=\"late.bin\"\n\n" +
             Base64(Bytes(200))},
        {"multipart with charsets of its own",
         Multipart(TextPart("Hello\n") + "--XyZ\nContent-Type: text/plain; charset=utf-8\n\nzwei\n" +
                   Base64Part("x.bin", Bytes(100)))},
        {"parameters on lines after the Content- block began",
         "Content-Type: text/plain;\n charset=\"koi8-r\"\nSubject: name=\"no.file\" "
         "boundary=\"nb\"\nFrom: a@b.example\n\nbody\n--nb\nContent-Type: text/plain\n\nmore\n"},
        {"header without its end", "Subject: s\nContent-Type: text/plain; charset=us-ascii\n"},
        {"no Content- line in the message header",
         "From: a@b.example\n\n--XyZ\nContent-Type: text/html\n\ntext\n"},
    };
    // Kill leaves no files behind. With Decode the two decoders would share one inbound, and the
    // second would have to rename what the first had written.
    config.AttachMail = AttachAction::Kill;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        qv::AttachmentDecoder scanning(log);  // never told of a message: scans every line
        // Told once per row and before the first pass, so that what one message left is not used
        // for the next.
        decoder.StartMessage();
        // A second scan before the write pass checks that any later pass can take the findings,
        // not just a writing one.
        for (DecodePass pass : {DecodePass::Scan, DecodePass::Scan, DecodePass::Write}) {
            PassOutput taken, scanned;
            // The console output of both decoders is caught and dropped, the comparison is on text
            // and state.
            testing::internal::CaptureStderr();
            RunPass(decoder, Context(), pass, row.message, taken);
            RunPass(scanning, Context(), pass, row.message, scanned);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(scanned.text, taken.text);
            const qv::ContentScan &a = decoder.Content(), &b = scanning.Content();
            EXPECT_EQ(b.boundary, a.boundary);
            EXPECT_EQ(b.attachName, a.attachName);
            EXPECT_EQ(b.charset, a.charset);
            EXPECT_EQ(b.partCharset, a.partCharset);
            EXPECT_EQ(b.contentType, a.contentType);
            EXPECT_EQ(b.transferEncoding, a.transferEncoding);
            EXPECT_EQ(b.quotedPrintable, a.quotedPrintable);
            EXPECT_EQ(scanning.AttachmentSubject(), decoder.AttachmentSubject());
            EXPECT_EQ(scanning.FilesAnnounced(), decoder.FilesAnnounced());
        }
    }
}

TEST_F(AttachmentDecoderTest, IgnoredTextMessageStillDecodes) {
    // The fourth argument, true here alone, drops the announcements from the text. The file is
    // still written and the console still reports it.
    qv::AttachmentContext context = qv::MakeAttachmentContext(config, false, false, true, false);
    Result r = Import(Multipart(Base64Part("f.txt", "file")), context);
    EXPECT_EQ("file", qvtest::ReadFile(config.InboundDir + "f.txt"));
    // Announcements start with "A:" in the collected text. An empty line may be asked for its
    // first character too, a std::string gives NUL there.
    for (const std::string &line : r.text.text) EXPECT_NE('A', line[0]) << line;
    EXPECT_EQ("\r* decoded MIME-encoded file f.txt (4 bytes)\n", r.console);
}

}  // namespace
