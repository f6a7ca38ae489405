// netmail_scan_test.cpp - stored netmail (MailerType ArcMail): which
// messages are for the gateway or a Route (net and node, then the zone and
// point from INTL and TOPT), hold and sent bits, marking as sent,
// kill-when-sent, packets attached to a netmail, the quick-scan file, test
// mode and files of the wrong size.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "export/netmail_scan.h"
#include "export_test_support.h"

namespace {

using qvtest::BodyOf;
using qvtest::ExportNode;
using qvtest::FileExists;
using qvtest::MakePacket;
using qvtest::MakeStoredMessage;
using qvtest::PacketMessage;
using qvtest::ReadFile;
using qvtest::WriteFile;

// Runs whole exports over stored messages in a temporary netmail folder and checks the mail
// written, the console output and what is left of the source files. NetmailNode puts the ArcMail
// setting and a Route on top of the shared node's settings, and its messages are written before
// the run. Attribute decodes a message's header again afterwards, so sent marks are read from
// disk. The SOUP folder outlives a run, so a test that exports twice clears it in between.
uint16_t Attribute(const std::string &path) {
    std::string bytes = ReadFile(path);
    qv::StoredMessageHeader h;
    EXPECT_TRUE(qv::DecodeStoredMessageHeader(bytes.data(), bytes.size(), h));
    return h.attribute;
}

struct NetmailNode : ExportNode {
    NetmailNode() : ExportNode({"MailerType ArcMail", "Route 3:100/900 gate@bridge.example"}) {}
    // The stored header keeps only net and node, so the zone and point in destination are dropped.
    // A message for another zone or for a point has to say so with INTL or TOPT in its text.
    void Add(const std::string &name, const std::string &text, uint16_t attribute = 0,
             qv::FtnAddress destination = {2, 292, 854, 0}) {
        PacketMessage m;
        m.to = "x@example.org";
        m.destination = destination;
        m.text = text;
        WriteFile(tmp / ("net/" + name), MakeStoredMessage(m, attribute));
    }
};

TEST(ScanNetmail, CandidatesBitsAndMarking) {
    NetmailNode node;
    node.Add("1.msg", "\x01INTL 2:292/854 2:292/100\rFor the gateway\r");
    // Net and node are the gateway's, so only zone 5 in INTL keeps this one out; it must stay
    // unmarked.
    node.Add("2.MSG", "\x01INTL 5:292/854 2:292/100\rOther zone\r");
    node.Add("3.msg", "Held\r", qv::kAttrHold);
    node.Add("4.msg", "Sent\r", qv::kAttrSent);
    // The zone 0 given here is not stored; the message matches Route 3:100/900 through its INTL
    // line.
    node.Add("5.msg", "\x01INTL 3:100/900 2:292/100\rRouted and killed\r", qv::kAttrKillSent,
             {0, 100, 900, 0});
    node.Add("6.msg", "\x01TOPT 1\rTo a point\r");
    WriteFile(node.tmp / "net/7.msg", std::string(100, 'x'));
    auto r = node.Export();
    ASSERT_EQ(2u, r.mail.size()) << r.err;
    EXPECT_EQ("For the gateway\n", BodyOf(r.mail[0]));
    EXPECT_EQ(0u, r.mail[1].find("To: gate@bridge.example (x@example.org)\n")) << r.mail[1];
    EXPECT_NE(std::string::npos, r.err.find("Exporting from MSG to Soup\n"));
    EXPECT_NE(std::string::npos, r.err.find("Exporting netmail message from 2:292/100 to 2:292/854\n"));
    EXPECT_NE(std::string::npos, r.err.find("7.msg is too short for a netmail message")) << r.err;
    EXPECT_EQ(qv::kAttrSent, Attribute(node.tmp / "net/1.msg"));
    EXPECT_EQ(0, Attribute(node.tmp / "net/2.MSG"));
    EXPECT_EQ(qv::kAttrHold, Attribute(node.tmp / "net/3.msg"));
    EXPECT_FALSE(FileExists(node.tmp / "net/5.msg"));
    EXPECT_EQ(0, Attribute(node.tmp / "net/6.msg"));
}

TEST(ScanNetmail, TestModeChangesNothing) {
    NetmailNode node;
    node.lines.push_back("QuickScan Yes");
    node.Add("1.msg", "Text\r", qv::kAttrKillSent);
    auto r = node.Export(true);
    EXPECT_EQ(1u, r.mail.size());
    // The message does reach the SOUP folder, but its source keeps the kill bit, gains no sent bit
    // and is not deleted.
    EXPECT_EQ(qv::kAttrKillSent, Attribute(node.tmp / "net/1.msg"));
    EXPECT_FALSE(FileExists(node.tmp / "net/quorvale.dat"));
}

TEST(ScanNetmail, AttachedPacketIsExportedAndRemoved) {
    NetmailNode node;
    PacketMessage inner;
    inner.to = "inner@example.org";
    inner.text = "Inside\r";
    WriteFile(node.tmp / "files/00000001.PKT", MakePacket({inner}));
    WriteFile(node.tmp / "files/note.txt", "note");
    PacketMessage m;
    m.to = "x@example.org";
    m.subject = node.tmp / "files/00000001.PKT " + node.tmp.path() + "files/note.txt";
    m.text = "With files\r";
    // The file-attached bit makes the subject a list of paths with a space between them. The
    // packet's message comes out as mail of its own after the netmail, while note.txt becomes a
    // part of it.
    WriteFile(node.tmp / "net/1.msg", MakeStoredMessage(m, qv::kAttrFileAttached | qv::kAttrKillSent));
    auto r = node.Export();
    ASSERT_EQ(2u, r.mail.size()) << r.err;
    EXPECT_NE(std::string::npos, r.mail[0].find("name=\"note.txt\""));
    EXPECT_EQ(std::string::npos, r.mail[0].find("name=\"00000001.PKT\""));
    EXPECT_EQ("Inside\n", BodyOf(r.mail[1]));
    EXPECT_FALSE(FileExists(node.tmp / "files/00000001.PKT"));
    EXPECT_TRUE(FileExists(node.tmp / "files/note.txt"));  // no KFS, no "^"
    EXPECT_FALSE(FileExists(node.tmp / "net/1.msg"));
}

TEST(ScanNetmail, QuickScanPassesOverOldFiles) {
    NetmailNode node;
    node.lines.push_back("QuickScan Yes");
    node.Add("1.msg", "Old\r");
    struct utimbuf old {1000, 1000};
    utime((node.tmp / "net/1.msg").c_str(), &old);
    node.Add("2.msg", "New\r");
    // The length is given because the bytes hold NULs. The first four are the marker, the next
    // four the time with the low byte first, 0x2710. The time of 1.msg is 1000, so it is passed
    // over.
    WriteFile(node.tmp / "net/quorvale.dat", std::string("\0\0\0\0\x10\x27\0\0", 8));  // 10000
    auto r = node.Export();
    ASSERT_EQ(1u, r.mail.size()) << r.err;
    EXPECT_EQ("New\n", BodyOf(r.mail[0]));
    uint32_t written = qv::ReadQuickScanTime(node.tmp / "net/quorvale.dat");
    EXPECT_GT(written, 10000u);
    // A marker that is not 0 gives a full scan.
    WriteFile(node.tmp / "net/quorvale.dat", std::string("\1\0\0\0\xFF\xFF\xFF\x7F", 8));
    EXPECT_EQ(0u, qv::ReadQuickScanTime(node.tmp / "net/quorvale.dat"));
    node.ClearSoup();
    r = node.Export();
    // The first run marked 2.msg as sent, so the full scan finds only 1.msg, whose old time no
    // longer matters.
    ASSERT_EQ(1u, r.mail.size()) << r.err;
    EXPECT_EQ("Old\n", BodyOf(r.mail[0]));
}

}  // namespace
