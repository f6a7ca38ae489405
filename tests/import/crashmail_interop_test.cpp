// crashmail_interop_test.cpp - a packet written by the import's packet
// writer is tossed by crashmail, a real Fidonet tosser: the netmail must
// arrive as a *.MSG file in the netmail folder and the echomail in the
// area's JAM message base, each with its names, subject, date and text.
// The test skips when crashmail is not installed (make check installs it).

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/ftn_options.h"
#include "ftn/packet_format.h"
#include "import/message_head.h"
#include "support/crashmail_harness.h"
#include "support/test_support.h"

namespace {

using namespace std::string_literals;

// A fixed clock makes the generated lines comparable as exact text. Years count from 1900 and
// months from 0, so this is 16 December 2026, 10:00:00, as the SPLIT and Via checks expect.
std::tm FixedNow() {
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 16;
    tm.tm_hour = 10;
    return tm;
}

// The gateway is a point of the node whose tosser is crashmail.
qv::GatewayConfig GatewayConfig() {
    qv::GatewayConfig c;
    // Point 3 is the gateway itself; the uplink below has the same zone, net and node with point
    // 0. The crashmail setup in the test must name the same pair and the same packet password.
    c.FidoAddr = {2, 292, 854, 3};
    qv::AddrMapEntry uplink;
    uplink.fido = {2, 292, 854, 0};
    uplink.email = "sysop@example.net";
    uplink.name = "Sysop";
    c.AddrMap.push_back(uplink);
    c.PacketPwd = "GATEPW";
    return c;
}

struct Sent {
    qv::ImportMessage msg;
    // The kind handed to the header and trailer writers. It is kept beside msg because the netmail
    // below leaves msg.kind at its default.
    qv::ImportKind kind;
    std::string text;  // CR-ended lines
};

std::vector<Sent> Messages() {
    qv::ImportMessage netmail;
    netmail.senderAddress = "ann@example.org";
    netmail.senderName = "Ann Other";
    netmail.recipientAddress = "sysop@example.net";
    netmail.recipientName = "Sysop";
    netmail.replyAddress = "ann@example.org";
    netmail.subject = "A long report";
    netmail.messageId = "20001234.5678@mail.example.org";
    // The offset does not shift the time: the tossed header is expected to show 09:03:07, the
    // local time given here.
    netmail.date = {2000, 6, 5, 9, 3, 7, "+0200"};
    netmail.targetArea = "NETMAIL";
    netmail.destination = {2, 292, 854, 0};
    netmail.origin = {2, 292, 854, 3};
    // Only this part is sent. The numbers reappear as "(1/2)" after the subject and cause the
    // SPLIT line.
    netmail.partNumber = 1;
    netmail.partCount = 2;  // the first part of a split message
    netmail.fidoCharset = "LATIN-1 2";

    qv::ImportMessage echo;
    echo.senderAddress = "bob@example.com";
    echo.senderName = "Bob Example";
    echo.recipientName = "All";
    echo.replyAddress = "bob@example.com";
    echo.subject = "Re: Gateway test";
    echo.organization = "Example Org";
    echo.messageId = "abc@news.example.com";
    echo.replyId = "305441741@p3.f854.n292.z2.fidonet.org";
    // The same number as in replyId above: 305441741 is 0x1234ABCD. The JAM reply field is
    // expected to show it in hex after the address.
    echo.fidoReplyId = {true, {2, 292, 854, 3}, 0x1234ABCD};
    echo.date = {1999, 12, 31, 23, 59, 58, ""};
    echo.targetArea = "GATE.TEST";
    echo.destination = {2, 292, 854, 0};
    echo.origin = {2, 292, 854, 3};
    echo.kind = qv::ImportKind::News;

    return {{netmail, qv::ImportKind::Mail, "First line of the report.\rSecond line.\r"},
            {echo, qv::ImportKind::News, "Ann wrote:\r> quoted\rMy answer.\r"}};
}

// Writes in packet order: one packet header, then header, text and trailer for each message, then
// the packet end. The function returns void because the ASSERT macros need it; a failure leaves
// this function, not the test that called it.
void WritePacket(const std::string &path, const qv::GatewayConfig &config) {
    qv::PacketOutput packet;
    packet.Start(qv::UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)));
    ASSERT_TRUE(packet.IsOpen());
    ASSERT_TRUE(qv::WritePacketHeader(packet, qv::GatewayPacketOptions(config), FixedNow()));
    for (const Sent &s : Messages()) {
        ASSERT_TRUE(qv::WriteMessageHeader(packet, config, s.msg, s.kind, "", qv::JunkReason::None,
                                           false, FixedNow()));
        packet.Append(s.text);
        ASSERT_TRUE(qv::WriteMessageTrailer(s.kind, packet, config, s.msg, FixedNow()));
    }
    qv::UniqueFd ended;
    ASSERT_TRUE(qv::EndPacket(packet, ended));
}

// The suffix must be given in lower case, since only the file name is lowered: ".pkt" finds
// "00000000.PKT". A directory that cannot be opened gives an empty list, because the error goes to
// ec instead of being thrown.
std::vector<std::string> FilesIn(const std::string &dir, const std::string &suffix) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        // The size test comes first because the unsigned subtraction would wrap for a name shorter
        // than the suffix, and compare would throw.
        if (lower.size() >= suffix.size() &&
            lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(e.path().string());
    }
    // Directory iteration has no defined order.
    std::sort(out.begin(), out.end());
    return out;
}

bool Contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(CrashmailInterop, TossesNetmailAndEchomailFromOurPacket) {
    if (!qvtest::CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";

    qvtest::TempDir dir;
    // The paths below are built by plain concatenation, so t has to end in a slash for them to lie
    // inside the temporary directory.
    const std::string t = dir.path();
    qvtest::CrashmailSetup setup;
    setup.base = t;
    setup.aka = "2:292/854.0";
    setup.node = "2:292/854.3";
    setup.packetPassword = "GATEPW";
    // The tags tie messages to storage: GATE.TEST equals the echomail's targetArea. The JAM path
    // is a base name shared by several files, not a folder.
    setup.areas = {{"NETMAIL", "MSG", t + "netmail"},
                   {"BAD", "MSG", t + "bad"},
                   {"GATE.TEST", "JAM", t + "jam/gatetest"}};
    qvtest::WriteCrashmailPrefs(setup);
    qv::GatewayConfig config = GatewayConfig();
    WritePacket(t + "inbound/00000000.PKT", config);

    qvtest::CrashmailRun tossed = qvtest::CrashmailToss(setup);
    const qvtest::RunResult &run = tossed.run;
    const std::string &log = tossed.log;
    ASSERT_EQ(0, run.exitCode) << run.out << run.err << log;
    // Exit code 0 alone does not show delivery, so the inbound and the BAD area must both be empty
    // too.
    EXPECT_TRUE(FilesIn(t + "inbound", ".pkt").empty()) << "packet left in the inbound\n" << log;
    EXPECT_TRUE(FilesIn(t + "bad", ".msg").empty()) << "messages went to BAD\n" << log;

    // The netmail: one *.MSG in the netmail folder.
    std::vector<qvtest::StoredMsg> netmail = qvtest::ReadMsgFolder(t + "netmail");
    ASSERT_EQ(1u, netmail.size()) << run.out << log;
    const qvtest::StoredMsg &nm = netmail[0];
    EXPECT_EQ("Ann Other", nm.header.fromName);
    EXPECT_EQ("Sysop", nm.header.toName);
    EXPECT_EQ("A long report (1/2)", nm.header.subject);
    EXPECT_EQ("05 Jun 00  09:03:07", nm.header.date);
    // The header fields compared here carry no point, so origin and destination are both node 854.
    // Point 3 has to be looked for in the FMPT line of the text.
    EXPECT_EQ(854, nm.header.origNode);
    EXPECT_EQ(292, nm.header.origNet);
    EXPECT_EQ(854, nm.header.destNode);
    EXPECT_TRUE(nm.header.attribute & qv::kAttrPrivate);
    // An AREA line is what marks a message as echomail, so the netmail must not have one.
    EXPECT_FALSE(Contains(nm.text, "AREA:"));
    EXPECT_TRUE(Contains(nm.text, "\x01INTL 2:292/854 2:292/854\r")) << nm.text;
    // The literal is split because a hex escape takes every hex digit that follows: "\x01F" would
    // be the single byte 0x1F. The "C" of CHRS below needs the same split, the "I" of INTL does
    // not.
    EXPECT_TRUE(Contains(nm.text,
                         "\x01"
                         "FMPT 3\r"))
        << nm.text;
    EXPECT_TRUE(Contains(nm.text, "\x01REPLYADDR ann@example.org\r"));
    EXPECT_TRUE(Contains(nm.text, "\x01REPLYTO 2:292/854.3 UUCP\r"));
    // The text ends in a blank after the id, so the serial that follows is left unchecked.
    EXPECT_TRUE(Contains(nm.text, "\x01MSGID: <20001234.5678@mail.example.org> "));
    EXPECT_TRUE(Contains(nm.text, "\x01SPLIT: 16 Dec 26 10:00:00 @292/854"));
    EXPECT_TRUE(Contains(nm.text,
                         "\x01"
                         "CHRS: LATIN-1 2\r"));
    EXPECT_TRUE(Contains(nm.text, "First line of the report.\rSecond line.\r"));
    // The netmail has no organization, so its origin line shows the sender address; the echomail's
    // shows "Example Org".
    EXPECT_TRUE(Contains(nm.text, " * Origin: ann@example.org (2:292/854.3)\r"));
    EXPECT_TRUE(Contains(nm.text, "\x01Via 2:292/854 @20261216.100000 Quorvale-Linux v1.05\r"));

    // The echomail: one message in the JAM base of GATE.TEST.
    std::vector<qvtest::JamMessage> jam = qvtest::ReadJam(t + "jam/gatetest");
    ASSERT_EQ(1u, jam.size()) << run.out << log;
    const qvtest::JamMessage &em = jam[0];
    EXPECT_EQ("Bob Example", em.Field(qvtest::kJamSenderName));
    EXPECT_EQ("All", em.Field(qvtest::kJamReceiverName));
    EXPECT_EQ("Re: Gateway test", em.Field(qvtest::kJamSubject));
    EXPECT_EQ("2:292/854.3 1234ABCD", em.Field(qvtest::kJamReplyId));
    EXPECT_TRUE(Contains(em.Field(qvtest::kJamMsgId), "<abc@news.example.com> "));
    // The echomail's date again, as struct tm counts it: year 99 is 1999 and month 11 is December.
    // timegm reads it as UTC, so the expected seconds do not depend on the time zone of the
    // machine.
    std::tm date{};
    date.tm_year = 99;
    date.tm_mon = 11;
    date.tm_mday = 31;
    date.tm_hour = 23;
    date.tm_min = 59;
    date.tm_sec = 58;
    EXPECT_EQ(static_cast<uint32_t>(timegm(&date)), em.dateWritten);
    EXPECT_TRUE(Contains(em.text, "Ann wrote:\r> quoted\rMy answer.\r")) << em.text;
    EXPECT_TRUE(Contains(em.text, " * Origin: Example Org (2:292/854.3)")) << em.text;
}

}  // namespace
