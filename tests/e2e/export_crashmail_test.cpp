// export_crashmail_test.cpp - export against a real tosser: crashmail scans
// a netmail to "UUCP" at the gateway (with To: and Copy: lines) and an
// echomail in an area linked to the gateway into its outbound, and
// `quorvale export` turns them into the expected SOUP replies, which
// Python's email package reads without a defect.  A Route's file and
// packet leave as one e-mail whose attachments Python decodes byte for
// byte.  With the node's busy flag held, as a mailer does during a session,
// nothing is touched until the flag goes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/crashmail_harness.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Available() tests this path and ReadWithPython runs it, so the check and the use cannot drift
// apart.
constexpr const char *kPython = "/usr/bin/python3";

// Builds the configuration of gateway 2:292/854. The outbound is a parameter because the first
// test reads the folder that the tosser fills, while the others fill one of their own. Text in
// `extra` comes last and has to be whole lines, each with its newline.
std::string GatewayConfig(const qvtest::TempDir &dir, const std::string &outbound,
                          const std::string &extra = "") {
    // 2:292/100, which sends the messages in these tests, has no AddrMap line, so the replies show
    // it under its fidonet.org address. TimeZone supplies the +0100 expected in the Date header.
    return "FidoAddr 2:292/854\nAddrMap 2:292/854.1 joe@example.com Joe Sample\n"
           "MailerType Binkley\nMapFidoOrg Yes\nTimeZone +0100\nInboundDir " +
           dir / "in/" + "\nOutboundDir " + outbound + "\nSoupDir " + dir / "soup/" +
           "\nTempDir " + dir / "tmp/" + "\n" + extra;
}

// Reads dir/q.cfg, so a test must write that file first. The result comes back unchecked, and the
// tests search its stderr for the export report.
qvtest::RunResult Export(const qvtest::TempDir &dir) {
    return qvtest::RunProgram(qvtest::QuorvalePath(), {"export", "/config=" + dir / "q.cfg"});
}

// Python's reading of the replies: its report and the folder of decoded parts.
std::string ReadWithPython(const qvtest::TempDir &dir) {
    // The script gets this folder as the place for its decoded parts, so it is made before the
    // run.
    fs::create_directories(dir / "py");
    auto r = qvtest::RunProgram(kPython, {qvtest::SourceDir() + "/tests/e2e/read_soup_replies.py",
                                          dir / "soup", dir / "py"});
    // ASSERT_EQ needs a function that returns void, so a failing script is only recorded here and
    // the caller still gets whatever it printed.
    EXPECT_EQ(0, r.exitCode) << r.err;
    return r.out;
}

// Fills the header of a stored message that comes from the tosser's own node, 2:292/100. The date
// is the packed text form with a two-digit year and two spaces before the time.
qv::StoredMessageHeader Header(const std::string &from, const std::string &to,
                               const std::string &subject, uint16_t destNode, uint16_t attribute) {
    qv::StoredMessageHeader h;
    h.fromName = from;
    h.toName = to;
    h.subject = subject;
    h.date = "05 Jun 00  09:03:07";
    h.origNet = 292;
    h.origNode = 100;
    // A destNode of 0 stands for echomail, which has no single receiver: 854 gives 292/854, and 0
    // gives 0/0.
    h.destNet = destNode ? 292 : 0;
    h.destNode = destNode;
    h.attribute = attribute;
    return h;
}

// Every test here starts with this check and is skipped, not failed, on a machine without the
// tosser or Python.
bool Available() { return qvtest::CrashmailInstalled() && qvtest::FileExists(kPython); }

// The order matters: the prefs and stored messages come first, then SCAN packs them into the
// outbound, and only then does the export have anything to read.
TEST(ExportCrashmail, NetmailAndEchomailScannedByTheTosser) {
    if (!Available()) GTEST_SKIP() << "crashmail or python3 is not installed";
    qvtest::TempDir dir;
    // These are the gateway's folders only. The outbound is not among them, since it lies below
    // setup.base.
    for (const char *d : {"in", "soup", "tmp"}) fs::create_directory(dir / d);
    qvtest::CrashmailSetup setup;
    setup.base = dir / "cm/";
    // The aka has to match the origin that Header() writes, and the node below has to match
    // FidoAddr in GatewayConfig, or the two sides would not be talking about the same link.
    setup.aka = "2:292/100";
    setup.node = "2:292/854";
    setup.areas = {{"NETMAIL", "MSG", dir / "msg/netmail"},
                   {"BAD", "MSG", dir / "msg/bad"},
                   {"FIDO.TEST", "MSG", dir / "msg/fido.test"}};
    // Sends netmail for 2:292/854 and its points to the gateway node itself, under the aka
    // 2:292/100.
    setup.extraLines = {"ROUTE \"2:292/854.*\" \"2:292/854.0\" 2:292/100"};
    qvtest::WriteCrashmailPrefs(setup);
    // 1.msg holds the tosser's high-water mark; the messages start at 2.
    qvtest::WriteStoredMsg(dir / "msg/netmail/2.msg",
                           Header("Ann Other", "UUCP", "Hello Internet", 854, 0x0101),
                           "\x01INTL 2:292/854 2:292/100\r\x01MSGID: 2:292/100 1234abcd\r"
                           "To: first@example.org\rTo: second@example.org\rCopy: copy@example.org\r\r"
                           "Hello there,\rsecond line.\r");
    // Attribute 0x0100 marks the message as written locally, without the private bit 0x0001 that
    // the netmail above carries as well. The tear line and the origin line are there to show that
    // the export takes them off.
    qvtest::WriteStoredMsg(dir / "msg/fido.test/2.msg",
                           Header("Bob Echo", "All", "Echo subject", 0, 0x0100),
                           "\x01MSGID: 2:292/100 87654321\rEcho text\r\r--- Editor\r"
                           " * Origin: Somewhere (2:292/100)\r");
    auto scanned = qvtest::CrashmailCommand(setup, {"SCAN"});
    ASSERT_EQ(0, scanned.run.exitCode) << scanned.log;
    // Points the gateway straight at the tosser's outbound, so nothing is copied or renamed
    // between the two programs.
    qvtest::WriteFile(dir / "q.cfg", GatewayConfig(dir, setup.base + "outbound/"));
    auto exported = Export(dir);
    ASSERT_EQ(0, exported.exitCode) << exported.err;
    // An exit code of 0 would also fit a run that found nothing, so the counts prove that both the
    // netmail and the echomail were seen.
    EXPECT_NE(std::string::npos, exported.err.find("-> 2 messages exported\nmail: 1         news: 1    \n"))
        << exported.err;
    // Mail and news go to separate reply files. The case of the letter in the last field tells
    // them apart: b for mail, B for news.
    EXPECT_EQ("MAIL0000\tmail\tbn\nNEWS0000\tnews\tBn\n", qvtest::ReadFile(dir / "soup/REPLIES"));
    // The tosser's files for the gateway are gone once exported.
    for (const auto &e : fs::directory_iterator(setup.base + "outbound"))
        ADD_FAILURE() << "left in the outbound: " << e.path();

    std::string report = ReadWithPython(dir);
    // The colon matters: every message's line in the report holds "defects=", which this search
    // must not hit.
    EXPECT_EQ(std::string::npos, report.find("defect:")) << report;
    // The two To: lines at the top of the netmail's text become one To header, and Copy: becomes
    // Cc. The Message-ID number is the MSGID serial read as hex and written in decimal: 1234abcd
    // gives 305441741. The year 00 is read as 2000.
    EXPECT_NE(std::string::npos, report.find("MAIL0000 0 defects=0 parts=1\n"
                                             "  To: first@example.org, second@example.org\n"
                                             "  Cc: copy@example.org\n"
                                             "  From: Ann.Other@f100.n292.z2.fidonet.org\n"
                                             "  Subject: Hello Internet\n"
                                             "  Date: Mon, 05 Jun 2000 09:03:07 +0100\n"
                                             "  Message-ID: <305441741@f100.n292.z2.fidonet.org>\n"))
        << report;
    // The control lines, the address lines and the empty line after them are gone from the body,
    // and each carriage return has become a newline.
    EXPECT_EQ("Hello there,\nsecond line.\n", qvtest::ReadFile(dir / "py/MAIL0000-0.txt"));
    // The comments Python leaves out of its rendering, as written.
    std::string mail = qvtest::ReadFile(dir / "soup/MAIL0000.MSG");
    EXPECT_NE(std::string::npos,
              mail.find("\nFrom: Ann.Other@f100.n292.z2.fidonet.org (Ann Other)\n"));
    // The newsgroup is the area name FIDO.TEST in lower case.
    EXPECT_NE(std::string::npos, report.find("NEWS0000 0 defects=0 parts=1\n"
                                             "  Newsgroups: fido.test\n"
                                             "  From: Bob.Echo@f100.n292.z2.fidonet.org\n"
                                             "  Subject: Echo subject\n"))
        << report;
    // News has no header for a single receiver, so the echomail's "All" is carried in
    // X-Comment-To.
    EXPECT_NE(std::string::npos, report.find("  X-Comment-To: All\n"));
    // Both the tear line and the origin line are dropped, but the empty line that stood before
    // them stays, hence two newlines.
    EXPECT_EQ("Echo text\n\n", qvtest::ReadFile(dir / "py/NEWS0000-0.txt"));
}

// Builds the outbound by hand. File names there give the net and node in hex: 01240384 is 0x0124 =
// 292 and 0x0384 = 900, the node of the Route line.
TEST(ExportCrashmail, RouteFileAndPacketLeaveAsOneMail) {
    if (!Available()) GTEST_SKIP() << "crashmail or python3 is not installed";
    qvtest::TempDir dir;
    for (const char *d : {"in", "soup", "tmp", "out", "files"}) fs::create_directory(dir / d);
    std::string bundle, packetBytes;
    // As 131 is odd, each run of 256 bytes holds every byte value once. The data starts 7, 138,
    // 13, so a carriage return comes up at once, and any newline conversion would show in the
    // comparison.
    for (int i = 0; i < 5000; i++) bundle.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
    // The packet queued for the routed node: one crashwrite netmail.
    qvtest::WriteFile(dir / "text.txt", "Queued for the routed node\n");
    auto written = qvtest::RunProgram(
        "/usr/bin/crashwrite", {"DIR", dir / "files", "FROMNAME", "Sysop", "FROMADDR", "2:292/854",
                                "TONAME", "Remote", "TOADDR", "2:292/900", "SUBJECT", "Queued",
                                "TEXT", dir / "text.txt"});
    ASSERT_EQ(0, written.exitCode) << written.out << written.err;
    std::string crashPacket;
    // The loop keeps the last name it sees, which is right only while the packet is alone in this
    // folder. The bundle must therefore be written after it.
    for (const auto &e : fs::directory_iterator(dir / "files")) crashPacket = e.path().string();
    ASSERT_FALSE(crashPacket.empty());
    // The flow file, the netmail's subject and the expected attachment all need a name known
    // beforehand.
    fs::rename(crashPacket, dir / "files/00000001.PKT");
    packetBytes = qvtest::ReadFile(dir / "files/00000001.PKT");
    qvtest::WriteFile(dir / "files/0124FFFF.MO0", bundle);
    // A leading ^ in a flow file asks for the file to be deleted once sent, which is why both must
    // be gone at the end. dir.path() already ends in a slash.
    qvtest::WriteFile(dir / "out/01240384.FLO", "^" + dir / "files/0124FFFF.MO0\n^" +
                                                   dir.path() + "files/00000001.PKT\n");
    // The netmail that announces both, as the tosser queues it.
    qv::PacketHeader h;
    h.origin = {2, 292, 854, 0};
    h.destination = {2, 292, 900, 0};
    qv::PackedMessageHeader m;
    m.origNet = 292;
    m.origNode = 854;
    m.destNet = 292;
    m.destNode = 900;
    // With the file-attached bit set, the subject is a list of file names, here two with a space
    // between them.
    m.attribute = qv::kAttrPrivate | qv::kAttrFileAttached;
    m.date = "05 Jun 00  09:03:07";
    m.toName = "Remote";
    m.fromName = "Sysop";
    m.subject = "0124FFFF.MO0 00000001.PKT";
    // Of the three zero bytes, the first ends the text and the other two are the zero word that
    // closes the packet. They come from a counted string because a literal would stop at its first
    // zero.
    qvtest::WriteFile(dir / "out/01240384.OUT", qv::EncodePacketHeader(h) +
                                                   qv::EncodePackedMessageHeader(m) +
                                                   "Two files\r" + std::string(3, '\0'));
    // The Route line gives the node, the mail address, the password and the subject. SUBJ= runs on
    // over the space, so the subject is "FTN mail".
    qvtest::WriteFile(dir / "q.cfg",
                      GatewayConfig(dir, dir / "out/",
                                    "Route 2:292/900 remote@bridge.example pw SUBJ=FTN mail\n"));
    auto exported = Export(dir);
    ASSERT_EQ(0, exported.exitCode) << exported.err;
    // One line only: the netmail and the files it announces do not become separate mails.
    EXPECT_EQ("MAIL0000\tmail\tbn\n", qvtest::ReadFile(dir / "soup/REPLIES")) << exported.err;
    std::string report = ReadWithPython(dir);
    EXPECT_EQ(std::string::npos, report.find("defect:")) << report;
    // Three parts are the netmail's text and the two files.
    EXPECT_NE(std::string::npos, report.find("MAIL0000 0 defects=0 parts=3\n"
                                             "  To: remote@bridge.example\n"))
        << report;
    // The Route's subject replaces the list of file names that the netmail carried.
    EXPECT_NE(std::string::npos, report.find("  Subject: FTN mail\n")) << report;
    EXPECT_NE(std::string::npos, report.find("  X-MailPassword: pw\n")) << report;
    EXPECT_EQ(bundle, qvtest::ReadFile(dir / "py/MAIL0000-0-0124FFFF.MO0"));
    EXPECT_EQ(packetBytes, qvtest::ReadFile(dir / "py/MAIL0000-0-00000001.PKT"));
    EXPECT_EQ("Two files\n", qvtest::ReadFile(dir / "py/MAIL0000-0.txt"));
    // All four must go, or the next export would find the same files again.
    for (const char *gone : {"files/0124FFFF.MO0", "files/00000001.PKT", "out/01240384.FLO",
                             "out/01240384.OUT"})
        EXPECT_FALSE(qvtest::FileExists(dir / gone)) << gone;
}

// Runs the same export twice on the same outbound, with the flag as the only difference, so the
// second run shows that nothing else held the packet back.
TEST(ExportCrashmail, NothingIsTouchedWhileTheMailerHoldsTheBusyFlag) {
    if (!Available()) GTEST_SKIP() << "crashmail or python3 is not installed";
    qvtest::TempDir dir;
    for (const char *d : {"in", "soup", "tmp", "out"}) fs::create_directory(dir / d);
    qvtest::WriteFile(dir / "text.txt", "Waiting\n");
    // The receiver's Internet address stands in TONAME, and the text has no To: line.
    auto written = qvtest::RunProgram(
        "/usr/bin/crashwrite", {"DIR", dir / "out", "FROMNAME", "Ann", "FROMADDR", "2:292/100",
                                "TONAME", "ann@example.org", "TOADDR", "2:292/854", "SUBJECT",
                                "Busy", "TEXT", dir / "text.txt"});
    ASSERT_EQ(0, written.exitCode);
    // 01240356 is net 292, node 854 in hex, the gateway itself. The packet is the only file here,
    // and should the loop meet it again under its new name, renaming it to itself changes nothing.
    for (const auto &e : fs::directory_iterator(dir / "out"))
        fs::rename(e.path(), dir / "out/01240356.out");
    // Kept so that the packet can be compared byte for byte after the refused run.
    std::string packet = qvtest::ReadFile(dir / "out/01240356.out");
    qvtest::WriteFile(dir / "out/01240356.bsy", "4242\n");  // a mailer's session
    qvtest::WriteFile(dir / "q.cfg", GatewayConfig(dir, dir / "out/"));
    auto held = Export(dir);
    EXPECT_NE(std::string::npos, held.err.find("! 2:292/854.0 is busy")) << held.err;
    EXPECT_EQ(packet, qvtest::ReadFile(dir / "out/01240356.out"));
    // The flag belongs to the mailer, so it must be neither removed nor rewritten with another
    // content.
    EXPECT_EQ("4242\n", qvtest::ReadFile(dir / "out/01240356.bsy"));
    EXPECT_FALSE(qvtest::FileExists(dir / "soup/REPLIES"));
    // Stands for the end of the mailer's session.
    fs::remove(dir / "out/01240356.bsy");
    auto free = Export(dir);
    EXPECT_NE(std::string::npos, free.err.find("-> 1 messages exported")) << free.err;
    EXPECT_FALSE(qvtest::FileExists(dir / "out/01240356.out"));
    // No flag may stay behind after a successful run, or the node would look busy from then on.
    EXPECT_FALSE(qvtest::FileExists(dir / "out/01240356.bsy"));
    EXPECT_EQ(std::string::npos, ReadWithPython(dir).find("defect:"));
}

}  // namespace
