// outbound_scan_test.cpp - where export finds its mail and what it does
// to the sources: flavours and flow files, Routes with their generated
// attach messages, busy flags, zone folders, test mode, SeparateMSG No,
// the packet directory, and sources that stay when their messages could
// not be written or their files are not regular files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "export/attach_packet.h"
#include "export/outbound_scan.h"
#include "export_test_support.h"

namespace {

using qvtest::BodyOf;
using qvtest::ExportNode;
using qvtest::FileExists;
using qvtest::MakePacket;
using qvtest::PacketMessage;
using qvtest::ReadFile;
using qvtest::WriteFile;

// Queues packets and flow files in a temporary outbound folder or packet directory, runs whole
// exports, and checks the mail, the console output and which sources are gone. Netmail sets only
// recipient and text, so its messages go from 2:292/100 to the gateway, 2:292/854. Queue files are
// named by net and node in four hex digits each: 01240356 is 292/854 and 01240384 is the Route's
// 292/900. A source goes once its mail is written, and stays when it is held, busy or unwritable,
// or in test mode. PlacesOfAddresses runs no export and calls the folder mapping directly.
PacketMessage Netmail(const std::string &to, const std::string &text) {
    PacketMessage m;
    m.to = to;
    m.text = text;
    return m;
}

// The console output is compared whole, so one extra line fails the test. An empty replies also
// covers a REPLIES file that does not exist, since Export returns "" for both.
TEST(ScanOutbound, NothingQueued) {
    ExportNode node;
    auto r = node.Export();
    EXPECT_EQ("Exporting from ?UT/?LO to Soup\nNo outbound messages found. Nothing to do.\n", r.err);
    EXPECT_EQ("", r.replies);
}

TEST(ScanOutbound, PlacesOfAddresses) {
    struct Row {
        uint16_t baseZone;
        qv::FtnAddress address;
        std::string zoneDir, pointDir, base;
    } rows[] = {
        {0, {1, 292, 854, 0}, "/o/out/", "", "01240356"},
        {2, {2, 292, 854, 3}, "/o/out/", "01240356.PNT", "00000003"},
        {2, {1, 1, 2, 0}, "/o/out.001/", "", "00010002"},
    };
    // Row one has zone 1 in the plain folder with base zone 0. Row two is a point, filed by its
    // number in a .PNT folder named after its node. Row three lies outside base zone 2, so its
    // zone goes on the folder name as .001.
    for (const Row &row : rows) {
        qv::OutboundPlace p = qv::OutboundPlaceOf("/o/out/", row.baseZone, row.address);
        EXPECT_EQ(row.zoneDir, p.zoneDir);
        EXPECT_EQ(row.pointDir, p.pointDir);
        EXPECT_EQ(row.base, p.baseName);
    }
}

// Normal mail comes out before crash although the crash packet is written first, so the order is
// the scan's and not that of creation. The extensions are found in upper and in lower case.
TEST(ScanOutbound, FlavoursInOrderAndHoldOnlyWithExportAllMail) {
    ExportNode node;
    WriteFile(node.tmp / "out/01240356.cut", MakePacket({Netmail("b@x", "crash\r")}));
    WriteFile(node.tmp / "out/01240356.out", MakePacket({Netmail("a@x", "normal\r")}));
    WriteFile(node.tmp / "out/01240356.HUT", MakePacket({Netmail("c@x", "hold\r")}));
    auto r = node.Export();
    ASSERT_EQ(2u, r.mail.size()) << r.err;
    EXPECT_EQ("normal\n", BodyOf(r.mail[0]));
    EXPECT_EQ("crash\n", BodyOf(r.mail[1]));
    EXPECT_TRUE(FileExists(node.tmp / "out/01240356.HUT"));
    EXPECT_FALSE(FileExists(node.tmp / "out/01240356.out"));
    node.lines.push_back("ExportAllMail Yes");
    node.ClearSoup();
    r = node.Export();
    // One message and not three: the first run removed the .out and .cut packets, and ClearSoup
    // removed their mail.
    ASSERT_EQ(1u, r.mail.size()) << r.err;
    EXPECT_EQ("hold\n", BodyOf(r.mail[0]));
}

TEST(ScanOutbound, RouteFlowFileWithZipAndPacket) {
    // SUBJ= takes the rest of the line, blank included, and gives the generated message its
    // subject.
    ExportNode node({"Route 2:292/900 gate@bridge.example secret SUBJ=fido mail", "BaseZone 2"});
    std::string zip(1000, 'z');
    // Steps of 7 reach all 256 byte values within the 1000 bytes, NUL and line ends included, so
    // the attachment cannot be handled as text.
    for (size_t i = 0; i < zip.size(); i++) zip[i] = static_cast<char>(i * 7);
    WriteFile(node.tmp / "files/0124FFFF.MO0", zip);
    PacketMessage routed = Netmail("Sysop", "Routed text\r");
    routed.destination = {2, 292, 900, 0};
    WriteFile(node.tmp / "files/00000001.PKT", MakePacket({routed}, {2, 292, 854, 0}, {2, 292, 900, 0}));
    // The first entry is sent as an attached file, while the packet is unpacked and its message
    // sent as mail. Both files are gone afterwards, and so is the flow file, as no entry is left
    // in it.
    WriteFile(node.tmp / "out/01240384.FLO",
              "^" + node.tmp / "files/0124FFFF.MO0\n#" + node.tmp / "files/00000001.PKT\n");
    auto r = node.Export();
    ASSERT_EQ(2u, r.mail.size()) << r.err;
    // The packet's message, as mail to the Route.
    EXPECT_EQ(0u, r.mail[0].find("To: gate@bridge.example (Sysop)\n")) << r.mail[0];
    EXPECT_NE(std::string::npos, r.mail[0].find("\nX-MailPassword: secret\n"));
    // The file, announced by a generated message and attached.
    const std::string &file = r.mail[1];
    // The address also stands in the name's place, unlike in the routed message above, which keeps
    // its recipient Sysop.
    EXPECT_EQ(0u, file.find("To: gate@bridge.example (gate@bridge.example)\n")) << file;
    EXPECT_NE(std::string::npos, file.find("\nFrom: joe@example.com (joe@example.com)\n"));
    EXPECT_NE(std::string::npos, file.find("\nSubject: fido mail\n")) << file;
    EXPECT_NE(std::string::npos,
              file.find("Content-Type: application/octet-stream; name=\"0124FFFF.MO0\"\n"
                        "Content-Transfer-Encoding: base64\n\n"));
    EXPECT_NE(std::string::npos, file.find("[Quorvale-Linux v1.05 attached file 0124FFFF.MO0]\n"));
    EXPECT_NE(std::string::npos, file.find("\n--+=Quorvale=+--\n"));
    EXPECT_FALSE(FileExists(node.tmp / "files/0124FFFF.MO0"));
    EXPECT_FALSE(FileExists(node.tmp / "files/00000001.PKT"));
    EXPECT_FALSE(FileExists(node.tmp / "out/01240384.FLO"));
    EXPECT_FALSE(FileExists(node.tmp / "out/01240384.bsy"));
    // The announcement passes through a packet in the temp folder, which must not be left behind.
    EXPECT_TRUE(std::filesystem::is_empty(node.tmp / "temp"));
}

// Of five entries only ok.txt can be sent. The folder and /dev/null are not regular files, so they
// are reported and stay listed. The missing gone.zip is reported too, but its entry is dropped.
// The entry with "~" stays as it is and gives no mail.
TEST(ScanOutbound, FlowEntriesThatCannotBeSentStay) {
    ExportNode node({"Route 2:292/900 gate@bridge.example"});
    mkdir((node.tmp / "files/folder").c_str(), 0755);
    WriteFile(node.tmp / "files/ok.txt", "fine");
    // The "/" of the temporary folder only joins text, so one literal can end the first path and
    // carry the next entry as well.
    std::string flow = node.tmp / "files/folder\n/dev/null\n" + node.tmp.path() + "files/gone.zip\n^" +
                       node.tmp.path() + "files/ok.txt\n~" + node.tmp.path() + "files/sent.txt\n";
    WriteFile(node.tmp / "out/01240384.FLO", flow);
    auto r = node.Export();
    ASSERT_EQ(1u, r.mail.size()) << r.err;
    EXPECT_NE(std::string::npos, r.mail[0].find("name=\"ok.txt\""));
    EXPECT_NE(std::string::npos, r.err.find("files/folder listed in")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("! /dev/null listed in")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("! File " + node.tmp.path() + "files/gone.zip listed in"));
    // What was sent and what is gone leave the flow file; the rest stays.
    EXPECT_EQ(node.tmp / "files/folder\n/dev/null\n~" + node.tmp.path() + "files/sent.txt\n",
              ReadFile(node.tmp / "out/01240384.FLO"));
    EXPECT_FALSE(FileExists(node.tmp / "files/ok.txt"));
}

TEST(ScanOutbound, BusyNodeIsPassedOverUntilItsFlagGoes) {
    ExportNode node;
    WriteFile(node.tmp / "out/01240356.OUT", MakePacket({Netmail("a@x", "text\r")}));
    WriteFile(node.tmp / "out/01240356.BSY", "1234\n");
    auto r = node.Export();
    EXPECT_TRUE(r.mail.empty());
    EXPECT_NE(std::string::npos, r.err.find("! 2:292/854.0 is busy (" + node.tmp.path() + "out/01240356.BSY), passed over\n"))
        << r.err;
    EXPECT_TRUE(FileExists(node.tmp / "out/01240356.OUT"));
    // A flag of a run of ours that was killed is taken over.
    WriteFile(node.tmp / "out/01240356.BSY", "quorvale 999999999\n");
    r = node.Export();
    EXPECT_EQ(1u, r.mail.size()) << r.err;
    EXPECT_FALSE(FileExists(node.tmp / "out/01240356.BSY"));
    // Upper and lower case names are different files here, so a flag left under either spelling
    // has to be ruled out.
    EXPECT_FALSE(FileExists(node.tmp / "out/01240356.bsy"));
    // Such a flag goes too when the node has nothing queued (its run was
    // killed after it sent the node's files); another program's stays.
    WriteFile(node.tmp / "out/01240356.BSY", "quorvale 999999999\n");
    // The run before took the packet, so nothing is queued now. The SOUP folder was not cleared
    // and may still hold that message, so from here on only the flag is checked.
    r = node.Export();
    EXPECT_FALSE(FileExists(node.tmp / "out/01240356.BSY")) << r.err;
    WriteFile(node.tmp / "out/01240356.BSY", "1234\n");
    r = node.Export();
    EXPECT_TRUE(FileExists(node.tmp / "out/01240356.BSY")) << r.err;
}

TEST(ScanOutbound, AttachPacketsOfAKilledRunAreRemoved) {
    ExportNode node;
    std::tm now{};
    // The year counts from 1900, so 126 is 2026. A month of 0 is January, but days start at 1, so
    // the day has to be set.
    now.tm_year = 126;
    now.tm_mday = 1;
    // A leftover is deleted only if both name and contents fit. 0000002A.PKT passes; 0000002C.PKT
    // has the name but other contents, 0000002d.PKT the contents but a lower-case name, and
    // 0000002E.PKT nothing to judge by.
    std::string ours =
        qv::AttachPacketBytes(qv::GatewayConfig{}, {2, 292, 384, 0}, "", "^/files/a.txt", now);
    const std::string temp = node.tmp / "temp/";
    WriteFile(temp + "0000002A.PKT", ours);  // left by a killed run
    WriteFile(temp + "0000002C.PKT", MakePacket({Netmail("a@x", "text\r")}));  // not ours
    WriteFile(temp + "0000002d.PKT", ours);  // a name this program does not give
    WriteFile(temp + "0000002E.PKT", "");    // whose, cannot be told
    // Nothing is queued for this run, so the clean-up does not depend on there being mail to
    // export.
    auto r = node.Export();
    EXPECT_NE(std::string::npos,
              r.err.find("! Removed 1 temporary file(s) left by an interrupted run\n"))
        << r.err;
    EXPECT_FALSE(FileExists(temp + "0000002A.PKT"));
    for (const char *kept : {"0000002C.PKT", "0000002d.PKT", "0000002E.PKT"})
        EXPECT_TRUE(FileExists(temp + kept)) << kept;
}

TEST(ScanOutbound, TestModeKeepsEverythingAndWritesReplies) {
    ExportNode node({"Route 2:292/900 gate@bridge.example"});
    WriteFile(node.tmp / "files/a.txt", "A");
    WriteFile(node.tmp / "out/01240384.FLO", "^" + node.tmp / "files/a.txt\n");
    WriteFile(node.tmp / "out/01240356.OUT", MakePacket({Netmail("a@x", "text\r")}));
    auto r = node.Export(true);
    // One mail carries a.txt and the other comes from the packet. The "^" would delete a.txt in a
    // normal run; only the temporary packet may go in test mode.
    EXPECT_EQ(2u, r.mail.size()) << r.err;
    EXPECT_TRUE(FileExists(node.tmp / "out/01240356.OUT"));
    EXPECT_TRUE(FileExists(node.tmp / "out/01240384.FLO"));
    EXPECT_TRUE(FileExists(node.tmp / "files/a.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(node.tmp / "temp"));
}

TEST(ScanOutbound, OneReplyFilePerKindWithoutSeparateMsg) {
    ExportNode node({"SeparateMSG No"});
    // The AREA: line at the start of the text makes this message news. It sits between two
    // netmails, which must still end up together in one file.
    PacketMessage news = Netmail("All", "AREA:FIDO.TEST\rNews\r");
    WriteFile(node.tmp / "out/01240356.OUT",
              MakePacket({Netmail("a@x", "one\r"), news, Netmail("b@x", "two\r")}));
    auto r = node.Export();
    // Export reads this layout by position: the file name is the first 8 characters, and the kind
    // starts at index 9, after the tab. MAIL0000 holds both mails one after the other, each behind
    // a 4-byte length with the high byte first.
    EXPECT_EQ("MAIL0000\tmail\tbn\nNEWS0000\tnews\tBn\n", r.replies);
    EXPECT_EQ(2u, r.mail.size());
    EXPECT_EQ(1u, r.news.size());
    EXPECT_NE(std::string::npos, r.err.find("-> 3 messages exported\nmail: 2         news: 1    \n"));
    EXPECT_FALSE(FileExists(node.tmp / "out/01240356.OUT"));
}

TEST(ScanOutbound, UnwritableReplyFolderKeepsTheSources) {
    ExportNode node;
    WriteFile(node.tmp / "out/01240356.OUT", MakePacket({Netmail("a@x", "text\r")}));
    // This comes after the node's own SoupDir line, and the later setting takes effect. The folder
    // is never created, so writing fails.
    node.lines.push_back("SoupDir " + node.tmp / "soup/missing");
    auto r = node.Export();
    EXPECT_NE(std::string::npos, r.err.find("! Error writing")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("01240356.OUT kept for the next run")) << r.err;
    EXPECT_TRUE(FileExists(node.tmp / "out/01240356.OUT"));
}

// Only a packet header that cannot be read keeps the file; damage further on still lets it be
// removed. Text without a NUL ends with the file, and the long kludge is 3 << 20, or 3145728,
// bytes ahead of the real text.
TEST(ScanOutbound, HostilePackets) {
    struct Row {
        const char *name;
        std::string bytes;
        size_t messages;
        bool kept;
    } rows[] = {
        {"short header", std::string(30, 'x'), 0, true},
        {"no terminator, last message cut", [] {
             std::string p = MakePacket({Netmail("a@x", "first\r")}, {2, 292, 100, 0}, {2, 292, 854, 0}, true, false);
             // Offset 58 skips the second packet's header, and the 20 bytes after it end inside
             // the message's own header. That message is dropped, while the complete one before it
             // still counts.
             return p + MakePacket({Netmail("b@x", "second\r")}).substr(58, 20);
         }(), 1, false},
        {"text without NUL", MakePacket({}, {2, 292, 100, 0}, {2, 292, 854, 0}, true, false) +
                                 qv::EncodePackedMessageHeader({}) + "To: x\rruns to the end",
         1, false},
        {"megabyte kludge", MakePacket({Netmail("a@x", "\x01" + std::string(3 << 20, 'k') + "\rafter\r")}), 1, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new node for each row keeps the SOUP files of one row out of the next row's count.
        ExportNode node;
        WriteFile(node.tmp / "out/01240356.OUT", row.bytes);
        auto r = node.Export();
        EXPECT_EQ(row.messages, r.mail.size()) << r.err;
        EXPECT_EQ(row.kept, FileExists(node.tmp / "out/01240356.OUT"));
    }
}

// The packet header decides, not the messages, which are addressed to 2:292/854 in all three
// files. b.PKT is for point 4 of that node, which is neither the gateway nor the Route, so it
// stays.
TEST(ScanPacketDirectory, OnlyPacketsForTheGatewayOrARoute) {
    ExportNode node({"Route 2:292/900 gate@bridge.example"});
    WriteFile(node.tmp / "pkt/a.pkt", MakePacket({Netmail("a@x", "mine\r")}));
    WriteFile(node.tmp / "pkt/b.PKT", MakePacket({Netmail("b@x", "other\r")}, {2, 292, 100, 0}, {2, 292, 854, 4}));
    WriteFile(node.tmp / "pkt/c.pkt", MakePacket({Netmail("c@x", "routed\r")}, {2, 292, 100, 0}, {2, 292, 900, 0}));
    // Naming a packet directory makes the run read from there, although the node's MailerType is
    // still Binkley.
    auto r = node.Export(false, node.tmp / "pkt/");
    ASSERT_EQ(2u, r.mail.size()) << r.err;
    EXPECT_FALSE(FileExists(node.tmp / "pkt/a.pkt"));
    EXPECT_TRUE(FileExists(node.tmp / "pkt/b.PKT"));
    EXPECT_FALSE(FileExists(node.tmp / "pkt/c.pkt"));
    EXPECT_NE(std::string::npos, r.err.find("Exporting from PKT to Soup\n"));
}

TEST(ScanPacketDirectory, PlainType2TakesTheFirstAddrMapZone) {
    ExportNode node;
    // This replaces the constructor's AddrMap line, which must stay at index 1 for that. If it
    // were appended, the zone 2 line would still be the first.
    node.lines[1] = "AddrMap 3:292/854.1 joe@example.com Joe Sample";
    node.lines.push_back("MapFidoOrg Yes");
    WriteFile(node.tmp / "out/01240356.OUT",
              MakePacket({Netmail("a@x", "x\r")}, {9, 292, 100, 0}, {2, 292, 854, 0}, false));
    auto r = node.Export();
    ASSERT_EQ(1u, r.mail.size()) << r.err;
    // The packet was made with origin zone 9, but with its capability at 0 that zone is not used.
    // Zone 3 from AddrMap takes its place, here and in the sender's z3 address below.
    EXPECT_NE(std::string::npos, r.err.find("Exporting Type 2 packet from 3:292/100 to 2:292/854\n"));
    EXPECT_NE(std::string::npos, r.mail[0].find("From: Ann.Other@f100.n292.z3.fidonet.org"));
}

}  // namespace
