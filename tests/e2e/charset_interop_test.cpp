// charset_interop_test.cpp - character sets between real peers.  Mail and
// news made by Python's email package (encoded names and subjects, UTF-8
// and KOI8-R text) are imported into a CP866 node with one UTF-8 area and
// tossed by crashmail: the JAM and *.MSG areas hold the names, subjects and
// text in the area's charset with its CHRS kludge, fields cut on whole
// characters.  CP866 netmail and echomail scanned by crashmail are exported
// and read back by Python's email package with their subjects and text
// decoded.  The tests skip when crashmail or python3 is missing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mime/encoded_word_decoder.h"
#include "mime/utf8_text.h"
#include "support/crashmail_harness.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *kPython = "/usr/bin/python3";

// Looks for Python at the fixed path only; one installed elsewhere makes the tests skip.
bool Available() { return qvtest::CrashmailInstalled() && qvtest::FileExists(kPython); }

// Names, subjects and text in UTF-8 and in CP866.
const std::string kIvanUtf8 = "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2";
// One byte per character: 11 bytes here against 21 for the UTF-8 form, whose letters take two
// each. The field limits checked below are in bytes, so the difference matters.
const std::string kIvan866 = "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2";
// 6 characters in 12 bytes.
const std::string kPrivetUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
const std::string kPrivet866 = "\x8F\xE0\xA8\xA2\xA5\xE2";
// 3 characters in 6 bytes.
const std::string kMirUtf8 = "\xD0\xBC\xD0\xB8\xD1\x80";
const std::string kMir866 = "\xAC\xA8\xE0";

// Writes one message made by Python's email package to `path`.
void MakeMail(const std::string &path, const std::string &fromName, const std::string &to,
              const std::string &subject, const std::string &text, const std::string &charset,
              const std::string &newsgroups = "") {
    // The script takes its arguments by position, so an empty `to` or `newsgroups` is still
    // passed. A failed ASSERT_EQ leaves only this helper, not the test that called it.
    auto r = qvtest::RunProgram(kPython, {qvtest::SourceDir() + "/tests/support/make_mail.py", path,
                                          fromName, "ivan@example.org", to, subject, text, charset,
                                          newsgroups});
    ASSERT_EQ(0, r.exitCode) << r.err;
}

bool Contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Goes from Python's mails through a SOUP packet, quorvale's import and crashmail's toss to the
// stored areas. Each stage reads the folder the one before it filled, so the order is fixed.
TEST(CharsetInterop, PythonMailImportedAndTossedInTheAreasCharsets) {
    if (!Available()) GTEST_SKIP() << "crashmail or python3 is not installed";
    qvtest::TempDir dir;
    for (const char *d : {"in", "soup", "net", "tmp", "py"}) fs::create_directory(dir / d);
    std::string longSubject;  // 40 characters of two bytes each
    // substr counts bytes, so 8 and 2 take four characters and one. Eight rounds of 10 bytes make
    // 80, more than the subject field holds.
    for (int i = 0; i < 8; i++) longSubject += kPrivetUtf8.substr(0, 8) + kMirUtf8.substr(0, 2);
    MakeMail(dir / "py/news", kIvanUtf8, "", kPrivetUtf8 + ", " + kMirUtf8 + "!",
             kPrivetUtf8 + " " + kMirUtf8 + "\nsecond line\n", "utf-8", "alt.test");
    // Three names with two spaces are 65 bytes, well over the 35 checked for the sender's name.
    MakeMail(dir / "py/utf", kIvanUtf8 + " " + kIvanUtf8 + " " + kIvanUtf8, "", longSubject,
             kPrivetUtf8 + "\n", "utf-8", "utf.test");
    // KOI8-R differs from both charsets used on the Fido side, so this text can't get through by
    // being copied.
    MakeMail(dir / "py/mail", kIvanUtf8, "Sysop <uucp@example.net>", kPrivetUtf8,
             kMirUtf8 + "\n", "koi8-r");
    qvtest::WriteFile(dir / "soup/00000001.MSG",
                      qvtest::SoupBinaryRecords({qvtest::ReadFile(dir / "py/mail")}));
    qvtest::WriteFile(dir / "soup/00000002.MSG",
                      qvtest::SoupBinaryRecords({qvtest::ReadFile(dir / "py/news")}));
    qvtest::WriteFile(dir / "soup/00000003.MSG",
                      qvtest::SoupBinaryRecords({qvtest::ReadFile(dir / "py/utf")}));
    qvtest::WriteFile(dir / "soup/AREAS",
                      "00000001\tEmail\tbn\n00000002\talt.test\tBn\n00000003\tutf.test\tBn\n");
    // CP866 is the node's default, and AreaCharSet makes the one exception. The area is written in
    // capitals here, while the newsgroup in AREAS is in small letters.
    qvtest::WriteFile(dir / "quorvale.cfg",
                      "FidoAddr 2:292/1\nAddrMap 2:292/100 uucp@example.net Sysop\n"
                      "MailerType ArcMail\nInboundDir " + dir / "in/" + "\nNetmailDir " +
                          dir / "net/" + "\nSoupDir " + dir / "soup/" + "\nTempDir " +
                          dir / "tmp/" + "\nFidoCharSet CP866\nAreaCharSet UTF.TEST UTF-8\n");
    auto imported =
        qvtest::RunProgram(qvtest::QuorvalePath(), {"import", "/config=" + (dir / "quorvale.cfg")});
    ASSERT_EQ(0, imported.exitCode) << imported.err;

    // Crashmail plays the other end of the link: its own address is the one AddrMap gives the
    // Sysop, its peer is quorvale's FidoAddr, and its inbound is the folder the import wrote to.
    qvtest::CrashmailSetup setup;
    setup.base = dir / "cm/";
    setup.inbound = dir / "in";
    setup.aka = "2:292/100";
    setup.node = "2:292/1";
    setup.areas = {{"NETMAIL", "MSG", dir / "msg/netmail"},
                   {"BAD", "MSG", dir / "msg/bad"},
                   {"ALT.TEST", "JAM", dir / "jam/alttest"},
                   {"UTF.TEST", "JAM", dir / "jam/utftest"}};
    qvtest::WriteCrashmailPrefs(setup);
    auto tossed = qvtest::CrashmailToss(setup);
    ASSERT_EQ(0, tossed.run.exitCode) << tossed.run.out << tossed.run.err << tossed.log;
    // A message crashmail couldn't place in its area would turn up here.
    EXPECT_TRUE(qvtest::ReadMsgFolder(dir / "msg/bad").empty()) << tossed.log;

    // KOI8-R mail into CP866 netmail.
    auto netmail = qvtest::ReadMsgFolder(dir / "msg/netmail");
    // Has to stop the test, as the checks below index the first message.
    ASSERT_EQ(1u, netmail.size()) << imported.err << tossed.log;
    EXPECT_EQ(kIvan866, netmail[0].header.fromName);
    EXPECT_EQ(kPrivet866, netmail[0].header.subject);
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // \x01C would swallow the C of CHRS.
    EXPECT_TRUE(Contains(netmail[0].text, "\x01" "CHRS: CP866 2\r")) << netmail[0].text;
    EXPECT_TRUE(Contains(netmail[0].text, "\r" + kMir866 + "\r")) << netmail[0].text;

    // UTF-8 news into the CP866 JAM area.
    auto alt = qvtest::ReadJam(dir / "jam/alttest");
    ASSERT_EQ(1u, alt.size()) << tossed.log;
    EXPECT_EQ(kIvan866, alt[0].Field(qvtest::kJamSenderName));
    EXPECT_EQ(kPrivet866 + ", " + kMir866 + "!", alt[0].Field(qvtest::kJamSubject));
    EXPECT_TRUE(Contains(alt[0].text, kPrivet866 + " " + kMir866 + "\rsecond line\r"))
        << alt[0].text;
    // The kludge is accepted in the JAM subfields or in the text, so both are joined before the
    // search.
    std::string kludges;
    for (const auto &[id, value] : alt[0].fields)
        if (id == qvtest::kJamKludge) kludges += value + "\n";
    EXPECT_TRUE(Contains(kludges + alt[0].text, "CHRS: CP866 2")) << kludges;

    // The UTF-8 area: the name and the subject cut at their field limits
    // on whole characters.
    auto utf = qvtest::ReadJam(dir / "jam/utftest");
    ASSERT_EQ(1u, utf.size()) << tossed.log;
    std::string from = utf[0].Field(qvtest::kJamSenderName);
    std::string subject = utf[0].Field(qvtest::kJamSubject);
    // A cut inside a two-byte character would leave a broken sequence at the end and fail here.
    EXPECT_TRUE(qv::IsValidUtf8(from) && qv::IsValidUtf8(subject)) << from << "|" << subject;
    // Position 0 means the field is a prefix of the full name. Two copies, 43 bytes, are enough to
    // compare with at most 35. An empty field would pass too, which the lower bounds below rule
    // out.
    EXPECT_EQ(0u, (kIvanUtf8 + " " + kIvanUtf8).find(from)) << from;
    EXPECT_EQ(0u, longSubject.find(subject)) << subject;
    // The limit comes first in these checks: the name must have 31 to 35 bytes.
    EXPECT_GE(35u, from.size());
    EXPECT_LT(30u, from.size());
    // The subject must have 67 to 71 bytes. All its characters take two, so the longest
    // whole-character cut is 70.
    EXPECT_GE(71u, subject.size());
    EXPECT_LT(66u, subject.size());
    kludges.clear();
    for (const auto &[id, value] : utf[0].fields)
        if (id == qvtest::kJamKludge) kludges += value + "\n";
    EXPECT_TRUE(Contains(kludges + utf[0].text, "CHRS: UTF-8 4")) << kludges;
    EXPECT_TRUE(Contains(utf[0].text, kPrivetUtf8 + "\r"));
}

// The way back: crashmail scans stored CP866 messages into its outbound, quorvale exports that to
// reply files, and Python reads them.
TEST(CharsetInterop, Cp866ExportReadByPython) {
    if (!Available()) GTEST_SKIP() << "crashmail or python3 is not installed";
    qvtest::TempDir dir;
    for (const char *d : {"in", "soup", "tmp", "py"}) fs::create_directory(dir / d);
    qvtest::CrashmailSetup setup;
    setup.base = dir / "cm/";
    setup.aka = "2:292/100";
    setup.node = "2:292/854";
    setup.areas = {{"NETMAIL", "MSG", dir / "msg/netmail"},
                   {"BAD", "MSG", dir / "msg/bad"},
                   {"RU.TEST", "MSG", dir / "msg/ru.test"}};
    // Sends netmail for the quorvale node and its points to the node itself.
    setup.extraLines = {"ROUTE \"2:292/854.*\" \"2:292/854.0\" 2:292/100"};
    qvtest::WriteCrashmailPrefs(setup);
    qv::StoredMessageHeader h;
    h.fromName = kIvan866;
    h.toName = "ann@example.org";
    h.subject = kPrivet866 + ", " + kMir866 + "!";
    h.date = "05 Jun 00  09:03:07";
    h.origNet = 292;
    h.origNode = 100;
    h.destNet = 292;
    h.destNode = 854;
    h.attribute = 0x0101;
    // 1.msg holds the tosser's high-water mark; the messages start at 2.
    qvtest::WriteStoredMsg(dir / "msg/netmail/2.msg", h,
                           "\x01INTL 2:292/854 2:292/100\r\x01" "CHRS: CP866 2\r" + kPrivet866 +
                               " " + kMir866 + " = 1\r");
    // The header is reused for the echomail, so only what differs is set; sender, date and origin
    // stay. The new toName is what X-Comment-To must show further down.
    h.toName = kIvan866;
    h.destNet = h.destNode = 0;
    h.attribute = 0x0100;
    std::string subject;  // long enough to be folded
    // In CP866 this is 8 * 7 + 1 = 57 bytes with the final mark, but 8 * 13 + 1 = 105 in UTF-8.
    for (int i = 0; i < 8; i++) subject += kPrivet866 + " ";
    h.subject = subject + "!";
    qvtest::WriteStoredMsg(dir / "msg/ru.test/2.msg", h,
                           kMir866 + "\r\r--- Editor\r * Origin: Somewhere (2:292/100)\r");
    auto scanned = qvtest::CrashmailCommand(setup, {"SCAN"});
    ASSERT_EQ(0, scanned.run.exitCode) << scanned.log;
    // OutboundDir is the folder under crashmail's base that the scan has just filled.
    qvtest::WriteFile(dir / "q.cfg",
                      "FidoAddr 2:292/854\nAddrMap 2:292/854.1 joe@example.com Joe Sample\n"
                      "MailerType Binkley\nInboundDir " + dir / "in/" +
                          "\nOutboundDir " + setup.base + "outbound/" + "\nSoupDir " +
                          dir / "soup/" + "\nTempDir " + dir / "tmp/" +
                          "\nFidoCharSet CP866\n");
    auto exported =
        qvtest::RunProgram(qvtest::QuorvalePath(), {"export", "/config=" + dir / "q.cfg"});
    ASSERT_EQ(0, exported.exitCode) << exported.err;

    // The script gets the soup folder to read and a folder for the decoded texts; its output is
    // searched for the headers and for any "defect:" it reports.
    auto r = qvtest::RunProgram(kPython, {qvtest::SourceDir() + "/tests/e2e/read_soup_replies.py",
                                          dir / "soup", dir / "py"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_FALSE(Contains(r.out, "defect:")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  Subject: " + kPrivetUtf8 + ", " + kMirUtf8 + "!\n")) << r.out;
    // An exact match: the kludge lines must be gone and the closing \r must have become \n. The =
    // is the escape sign of quoted-printable, so it would show a mistake in that encoding.
    EXPECT_EQ(kPrivetUtf8 + " " + kMirUtf8 + " = 1\n", qvtest::ReadFile(dir / "py/MAIL0000-0.txt"));
    std::string longSubject;
    for (int i = 0; i < 8; i++) longSubject += kPrivetUtf8 + " ";
    EXPECT_TRUE(Contains(r.out, "  Subject: " + longSubject + "!\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  X-Comment-To: " + kIvanUtf8 + "\n")) << r.out;
    // The blank line stays, while the tear line and the Origin line must not appear in the body.
    EXPECT_EQ(kMirUtf8 + "\n\n", qvtest::ReadFile(dir / "py/NEWS0000-0.txt"));

    // The sender's name, a comment Python leaves out of its rendering.
    std::string mail = qvtest::ReadFile(dir / "soup/MAIL0000.MSG");
    size_t from = mail.find("\nFrom: ");
    ASSERT_NE(std::string::npos, from);
    // `from` is at the line break before the header, so + 7 skips "\nFrom: " and the search for
    // the end starts at from + 1. With from = 10 and the next break at 40, the value is the 23
    // bytes from 17 to 39.
    std::string line = mail.substr(from + 7, mail.find('\n', from + 1) - from - 7);
    qv::HeaderTextDecoder decoder;
    std::string decoded;
    decoder.Decode(line, "", decoded);
    // The address is the one in AddrMap, but the name is the message's own, not the Joe Sample
    // configured there.
    EXPECT_EQ("joe@example.com (" + kIvanUtf8 + ")", decoded) << line;
}

}  // namespace
