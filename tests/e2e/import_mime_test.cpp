// import_mime_test.cpp - `quorvale import` of mail as common mail programs
// send it, made by Python's email package: with MimeText Plain only the
// text of each mail arrives (the plain alternative, or the HTML rendered),
// attachments are still decoded, and crashmail tosses the result; with
// SecureInbound a packet mailed by a stranger, or by a routed node without
// the right password, stays out of the tosser's inbound, while the one of
// a routed node whose password matched is tossed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "import_run.h"
#include "ftn/packet_format.h"
#include "support/crashmail_harness.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *kPython = "/usr/bin/python3";

bool PythonInstalled() { return qvtest::FileExists(kPython); }

// The mails of make_mime_mails.py by name ("alternative", "mixed" ...);
// with `packet`, also "packet", a mail with that file attached.
std::map<std::string, std::string> PythonMails(const qvtest::TempDir &dir,
                                               const std::string &packet = "") {
    fs::create_directories(dir / "eml");
    std::vector<std::string> args = {std::string(QV_SOURCE_DIR) + "/tests/e2e/make_mime_mails.py",
                                     dir / "eml"};
    if (!packet.empty()) args.push_back(packet);
    auto r = qvtest::RunProgram(kPython, args);
    EXPECT_EQ(0, r.exitCode) << r.err;
    std::map<std::string, std::string> mails;
    for (const auto &e : fs::directory_iterator(dir / "eml"))
        mails[e.path().stem().string()] = qvtest::ReadFile(e.path().string());
    return mails;
}

// The import node of import_run.h with a decode folder; Import() takes
// the mails (and news articles) to import.
class ImportMime : public qvtest::ImportRun {
  protected:
    void SetUp() override {
        ImportRun::SetUp();
        fs::create_directory(dir_ / "dec");
    }
    qvtest::RunResult Import(const std::vector<std::string> &mails, const std::string &extra,
                             const std::vector<std::string> &news = {}) {
        qvtest::WriteFile(Soup("00000001.MSG"), qvtest::SoupBinaryRecords(mails));
        std::string areas = "00000001\tEmail\tbn\n";
        if (!news.empty()) {
            qvtest::WriteFile(Soup("00000002.MSG"), qvtest::SoupBinaryRecords(news));
            areas += "00000002\talt.test\tBn\n";
        }
        qvtest::WriteFile(Soup("AREAS"), areas);
        return ImportRun::Import(extra);
    }
    // The decoded files in the inbound.
    std::vector<std::string> Decoded() {
        std::vector<std::string> names = Packets();
        std::erase_if(names, [](const std::string &n) { return n.ends_with(".PKT"); });
        return names;
    }
};

bool Has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The text lines of a packed message, without its kludge lines.
std::string TextLines(const std::string &text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\r', start);
        if (end == std::string::npos) end = text.size();
        if (text[start] != '\x01') out += text.substr(start, end - start) + "\r";
        start = end + 1;
    }
    return out;
}

const std::string kPlainText = "Hi Sysop,\r\rthe caf\xC3\xA9 opens at nine.\r\rAnn\r";
const std::string kRenderedList =
    "Agenda & links:\r\r* coffee\r* see the menu <https://example.org/menu>\r";

TEST_F(ImportMime, PlainShowsTheTextOfEachMail) {
    if (!PythonInstalled()) GTEST_SKIP() << "python3 is not installed";
    auto mails = PythonMails(dir_);
    auto r = Import({mails["alternative"], mails["html_only"], mails["mixed"], mails["related"],
                     mails["html_related"]},
                    "MimeText Plain\n");
    EXPECT_EQ(0, r.exitCode) << r.err;
    auto msgs = Messages();
    ASSERT_EQ(5u, msgs.size()) << r.err;
    for (const qvtest::Packed &m : msgs) {
        SCOPED_TRACE(m.subject);
        // Neither part headers as text, nor HTML, nor what a style sheet or
        // script says; the part header of an attachment is a kludge.
        std::string text = TextLines(m.text);
        EXPECT_FALSE(Has(text, "Content-")) << text;
        EXPECT_FALSE(Has(text, "<p>") || Has(text, "<html>")) << text;
        EXPECT_FALSE(Has(text, "color") || Has(text, "hidden")) << text;
        EXPECT_FALSE(Has(m.text, "\x01" "Content-Type: text/plain")) << m.text;
    }
    EXPECT_TRUE(Has(msgs[0].text, kPlainText + "\r[HTML alternative omitted]\r")) << msgs[0].text;
    EXPECT_TRUE(Has(msgs[1].text, kRenderedList)) << msgs[1].text;
    // The attachment beside the alternative is decoded as ever.
    EXPECT_EQ("agenda.pdf", msgs[2].subject);
    EXPECT_EQ(0x0011, msgs[2].attribute);
    EXPECT_TRUE(Has(msgs[2].text, kPlainText + "\r[HTML alternative omitted]\r")) << msgs[2].text;
    EXPECT_TRUE(Has(msgs[2].text, "[Quorvale decoded MIME-encoded file agenda.pdf (43 bytes)]"))
        << msgs[2].text;
    // The image of the HTML twin goes with the twin; the one of an HTML-only
    // mail is a file.
    EXPECT_TRUE(Has(msgs[3].text, kPlainText + "\r[HTML alternative omitted]\r")) << msgs[3].text;
    EXPECT_EQ("Related", msgs[3].subject);
    EXPECT_TRUE(Has(msgs[4].text, kRenderedList)) << msgs[4].text;
    EXPECT_EQ("logo.png", msgs[4].subject);
    EXPECT_EQ((std::vector<std::string>{"agenda.pdf", "logo.png"}), Decoded());
    EXPECT_EQ("%PDF-1.4\n% a small stand-in for a PDF file\n",
              qvtest::ReadFile(dir_ / "in/agenda.pdf"));
}

// Without the keyword the import is what it always was: the part headers
// are kludges and the base64 HTML twin is decoded as a file.
TEST_F(ImportMime, RawIsTheDefault) {
    if (!PythonInstalled()) GTEST_SKIP() << "python3 is not installed";
    auto mails = PythonMails(dir_);
    auto r = Import({mails["alternative"]}, "");
    auto msgs = Messages();
    ASSERT_EQ(1u, msgs.size()) << r.err;
    EXPECT_TRUE(Has(msgs[0].text, "\x01" "Content-Type: text/plain; charset=\"utf-8\"\r"))
        << msgs[0].text;
    EXPECT_FALSE(Has(msgs[0].text, "alternative omitted"));
    EXPECT_EQ((std::vector<std::string>{"00000000.ATT"}), Decoded());
}

// The packets of a MimeText Plain import tossed by crashmail: the mail as
// netmail and an HTML article in its echo area carry only their text.
TEST_F(ImportMime, CrashmailTossesTheText) {
    if (!PythonInstalled() || !qvtest::CrashmailInstalled())
        GTEST_SKIP() << "python3 or crashmail is not installed";
    auto mails = PythonMails(dir_);
    std::string article = mails["html_only"];
    article.replace(article.find("To: Sysop <uucp@example.net>"), 28, "Newsgroups: alt.test");
    auto r = Import({mails["alternative"]}, "MimeText Plain\n", {article});
    EXPECT_EQ(0, r.exitCode) << r.err;

    qvtest::CrashmailSetup setup;
    setup.base = dir_ / "cm/";
    setup.inbound = dir_ / "in";
    setup.aka = "2:292/100";
    setup.node = "2:292/1";
    setup.areas = {{"NETMAIL", "MSG", dir_ / "msg/netmail"},
                   {"BAD", "MSG", dir_ / "msg/bad"},
                   {"ALT.TEST", "MSG", dir_ / "msg/alt"}};
    qvtest::WriteCrashmailPrefs(setup);
    auto toss = qvtest::CrashmailToss(setup);
    EXPECT_EQ(0, toss.run.exitCode) << toss.log;
    auto netmail = qvtest::ReadMsgFolder(dir_ / "msg/netmail");
    ASSERT_EQ(1u, netmail.size()) << toss.log;
    EXPECT_EQ("Alternative", netmail[0].header.subject);
    EXPECT_TRUE(Has(netmail[0].text, kPlainText + "\r[HTML alternative omitted]\r"))
        << netmail[0].text;
    auto echo = qvtest::ReadMsgFolder(dir_ / "msg/alt");
    ASSERT_EQ(1u, echo.size()) << toss.log;
    EXPECT_EQ("HTML only", echo[0].header.subject);
    EXPECT_TRUE(Has(echo[0].text, kRenderedList)) << echo[0].text;
    EXPECT_TRUE(qvtest::ReadMsgFolder(dir_ / "msg/bad").empty());
}

// A packet of node 2:292/900 holding a netmail to the sysop, as that node
// mails it to the gateway.
std::string RoutedPacket() {
    qv::PacketHeader h;
    h.origin = {2, 292, 900, 0};
    h.destination = {2, 292, 100, 0};
    h.year = 2024;
    std::string out = qv::EncodePacketHeader(h);
    qv::PackedMessageHeader p;
    p.origNode = 900;
    p.origNet = 292;
    p.destNode = 100;
    p.destNet = 292;
    p.attribute = qv::kAttrPrivate;
    p.date = "05 Jun 24  09:03:07";
    p.toName = "Sysop";
    p.fromName = "Bridge Sysop";
    p.subject = "Routed by mail";
    out += qv::EncodePackedMessageHeader(p);
    out += "\x01INTL 2:292/100 2:292/900\rMail that came by e-mail.\r";
    out += std::string(3, '\0');
    return out;
}

TEST_F(ImportMime, SecureInboundTakesPacketsOnlyFromRoutesWithTheirPassword) {
    if (!PythonInstalled() || !qvtest::CrashmailInstalled())
        GTEST_SKIP() << "python3 or crashmail is not installed";
    qvtest::WriteFile(dir_ / "tmp/12345678.PKT", RoutedPacket());
    std::string mail = PythonMails(dir_, dir_ / "tmp/12345678.PKT")["packet"];
    struct Row {
        const char *what;
        const char *settings;
        bool decodeDir;
        const char *sender;
        const char *password;  // X-MailPassword, "" none
        const char *folder;    // where the packet lands: "in", "dec" or "" (stays text)
        const char *line;      // a line the run prints, "" none
    } rows[] = {
        {"setting off, a stranger", "", true, "mallory@example.com", "", "in", ""},
        {"a stranger", "SecureInbound Yes\n", true, "mallory@example.com", "", "dec",
         "! File 12345678.PKT from an untrusted sender goes to "},
        {"a stranger, no decode folder", "SecureInbound Yes\n", false, "mallory@example.com", "",
         "", "! File 12345678.PKT from an untrusted sender stays as text"},
        {"the routed node with its password", "SecureInbound Yes\n", true, "gate@bridge.example",
         "secret", "in", ""},
        {"the routed node, wrong password", "SecureInbound Yes\n", true, "gate@bridge.example",
         "guess", "dec", "! File 12345678.PKT from an untrusted sender goes to "},
        {"a Route without a password",
         "SecureInbound Yes\nRoute 2:292/901 open@bridge.example\n", true, "open@bridge.example",
         "", "dec", "! File 12345678.PKT from an untrusted sender goes to "},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        for (const char *d : {"in", "dec", "soup", "msg", "cm"}) {
            fs::remove_all(dir_ / d);
            fs::create_directory(dir_ / d);
        }
        std::string m = mail;
        m.replace(m.find("gate@bridge.example"), 19, row.sender);
        if (*row.password)
            m.insert(m.find("MIME-Version:"),
                     "X-MailPassword: " + std::string(row.password) + "\n");
        std::string settings =
            std::string(row.settings) + "Route 2:292/900 gate@bridge.example secret\n";
        if (row.decodeDir) settings += "DecodeDir " + dir_ / "dec" + "\n";
        auto r = Import({m}, settings);
        EXPECT_EQ(0, r.exitCode) << r.err;
        std::string folder = row.folder;
        EXPECT_EQ(folder == "in", qvtest::FileExists(dir_ / "in/12345678.PKT")) << r.err;
        EXPECT_EQ(folder == "dec", qvtest::FileExists(dir_ / "dec/12345678.PKT")) << r.err;
        if (*row.line)
            EXPECT_TRUE(Has(r.err, row.line)) << r.err;
        else
            EXPECT_FALSE(Has(r.err, "untrusted sender")) << r.err;
        // The gateway's netmail (a trusted packet in the inbound is read as one too).
        auto msgs = Messages();
        std::erase_if(msgs, [](const qvtest::Packed &p) { return p.subject == "Routed by mail"; });
        ASSERT_EQ(1u, msgs.size()) << r.err;
        EXPECT_EQ(!folder.empty(),
                  Has(msgs[0].text, "[Quorvale decoded MIME-encoded file 12345678.PKT"));

        qvtest::CrashmailSetup setup;
        setup.base = dir_ / "cm/";
        setup.inbound = dir_ / "in";
        setup.aka = "2:292/100";
        setup.node = "2:292/1";
        setup.areas = {{"NETMAIL", "MSG", dir_ / "msg/netmail"}, {"BAD", "MSG", dir_ / "msg/bad"}};
        setup.extraLines = {"NODE 2:292/900 \"\" \"\""};
        qvtest::WriteCrashmailPrefs(setup);
        auto toss = qvtest::CrashmailToss(setup);
        EXPECT_EQ(0, toss.run.exitCode) << toss.log;
        bool routedTossed = false;
        for (const auto &stored : qvtest::ReadMsgFolder(dir_ / "msg/netmail"))
            if (stored.header.subject == std::string("Routed by mail")) routedTossed = true;
        EXPECT_EQ(folder == "in", routedTossed) << toss.log;
    }
}

}  // namespace
