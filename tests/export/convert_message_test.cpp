// convert_message_test.cpp - whole messages through the outbound: the
// header block field by field, recipients from To:/Copy: lines and their
// limits, news and area rules, From addresses, identifiers, the empty
// messages that are skipped, and the attachment encoders.

#include <gtest/gtest.h>

#include "export/attachment_encoders.h"
#include "export_test_support.h"

namespace {

using qvtest::BodyOf;
using qvtest::ExportNode;
using qvtest::HeadOf;
using qvtest::MakePacket;
using qvtest::PacketMessage;
using qvtest::ReadFile;
using qvtest::WriteFile;

// Exports one packet of `messages` queued for the gateway.
qvtest::ExportResult ExportMessages(ExportNode &node, const std::vector<PacketMessage> &messages) {
    // The packet must be in the outbound before Export runs. The name is fixed, so a test queues
    // all its messages in one packet and not in one file each.
    WriteFile(node.tmp / "out/01240356.OUT", MakePacket(messages));
    return node.Export();
}

// Netmail whose recipients stand in the text: the To: and Copy: lines turn into To and Cc headers
// and leave the body, together with the empty line behind them.
TEST(ConvertMessage, UucpNetmailWithToAndCopyLines) {
    ExportNode node({"TimeZone +0100", "Organization Demo Node", "MapFidoOrg Yes"});
    PacketMessage m;
    m.text = "\x01MSGID: 2:292/100 1234abcd\rTo: a@example.org\rCopy: b@example.org\r\rHello\r";
    auto r = ExportMessages(node, {m});
    ASSERT_EQ(1u, r.mail.size()) << r.err;
    // The whole block is compared, so the order of the fields is tested too. The number in the
    // Message-ID is the serial of the MSGID kludge read as hexadecimal: 1234abcd is 305441741.
    EXPECT_EQ("To: a@example.org\n"
              "Cc: b@example.org\n"
              "From: Ann.Other@f100.n292.z2.fidonet.org (Ann Other)\n"
              "Subject: Subject\n"
              "Date: Mon, 05 Jun 2000 09:03:07 +0100\n"
              "Message-ID: <305441741@f100.n292.z2.fidonet.org>\n"
              "Organization: Demo Node\n"
              "X-MailConverter: Quorvale-Linux v1.05\n"
              "Mime-version: 1.0\n"
              "Content-Type: text/plain; charset=us-ascii\n"
              "Content-Transfer-Encoding: 7bit\n",
              HeadOf(r.mail[0]));
    EXPECT_EQ("Hello\n", BodyOf(r.mail[0]));
    EXPECT_EQ("MAIL0000\tmail\tbn\n", r.replies);
    EXPECT_NE(std::string::npos, r.err.find("-> 1 messages exported\nmail: 1         news: 0    \n"));
    // A packet that has been exported is removed, so that the next run doesn't send it again.
    EXPECT_FALSE(qvtest::FileExists(node.tmp / "out/01240356.OUT"));
}

// A to-name that is itself an address comes first and counts towards ExportMaxTo: with a limit of
// 2, it and the first To: line are kept, and the second To: line only gives the warning. Other
// lists hold three addresses to a line. A line feed inside a value becomes a blank, so what
// follows it stays part of the To value.
TEST(ConvertMessage, RecipientsAndTheirLimits) {
    struct Row {
        const char *name;
        std::vector<std::string> extra;
        std::string to, text, head, warning;
    } rows[] = {
        {"internet to-name", {}, "x@example.org", "Hi\r", "To: x@example.org\n", ""},
        {"alias", {"Alias friend@elsewhere.example Old Friend"}, "Old Friend", "Hi\r",
         "To: friend@elsewhere.example\n", ""},
        {"uucp without To: line", {}, "UUCP", "Hi\r", "To: \n", "! No To-address specified in msg from 2:292/100.0 (Ann Other)\n"},
        {"limit of two", {"ExportMaxTo 2"}, "x@example.org", "To: a@b\rTo: c@d\r\rHi\r",
         "To: x@example.org,\n    a@b\n", "! To/Copy-limit exceeded in msg from 2:292/100.0 (Ann Other)\n"},
        {"three to a line", {}, "UUCP", "To: a@1\rTo: a@2\rTo: a@3\rTo: a@4\rTo: a@5\rBCopy: z@9\rHi\r",
         "To: a@1, a@2, a@3,\n    a@4, a@5\nBcc: z@9\n", ""},
        {"a line feed in a value starts no header", {}, "UUCP", "To: a@b\nBcc: evil@x\r\rHi\r",
         "To: a@b Bcc: evil@x\n", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ExportNode node(row.extra);
        PacketMessage m;
        m.to = row.to;
        m.text = row.text;
        auto r = ExportMessages(node, {m});
        ASSERT_EQ(1u, r.mail.size()) << r.err;
        std::string head = HeadOf(r.mail[0]);
        // Position 0 means that the block starts with these lines; the other fields follow and are
        // not compared here.
        EXPECT_EQ(0u, head.find(row.head)) << head;
        if (!row.warning.empty()) {
            EXPECT_NE(std::string::npos, r.err.find(row.warning)) << r.err;
        }
        // The same for each row: address lines, accepted or over the limit, never reach the body.
        EXPECT_EQ("Hi\n", BodyOf(r.mail[0]));
    }
}

// An area without a rule becomes a newsgroup with its name in lower case. A map marked import,
// like the junk area, writes nothing, while an EmailArea and a MailingList turn the message into
// mail. Of the two addresses of a MailingList the first is written to and the second is the
// sender.
TEST(ConvertMessage, AreasBecomeNewsOrNothing) {
    struct Row {
        const char *name;
        std::vector<std::string> extra;
        std::string area;
        std::string head;  // empty: nothing written
    } rows[] = {
        {"area in lower case", {}, "FIDO.TEST", "Newsgroups: fido.test\n"},
        {"area map", {"AreaMap FIDO.TEST alt.test"}, "FIDO.TEST", "Newsgroups: alt.test\n"},
        {"import-only area map", {"AreaMap FIDO.TEST alt.test import"}, "FIDO.TEST", ""},
        {"junk area", {}, "JUNKMAIL", ""},
        {"email area is mail", {"EmailArea GATE.MAIL"}, "GATE.MAIL", "To: All\n"},
        {"mailing list area", {"MailingList ML.AREA list@lists.example,me@lists.example match"},
         "ML.AREA", "To: list@lists.example\nFrom: me@lists.example (Ann Other)\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ExportNode node(row.extra);
        PacketMessage m;
        m.to = "All";
        // Only the area changes from row to row. The tear, origin and SEEN-BY lines are there to
        // be cut, so the body is "Text" in each row that writes a message.
        m.text = "AREA:" + row.area + "\r\x01MSGID: 2:292/100 1\rText\r--- x\r * Origin: o (2:292/100)\rSEEN-BY: 1/1\r";
        auto r = ExportMessages(node, {m});
        // Picks the news if there is any and the mail otherwise, so one set of checks serves both.
        // When a row expects nothing, both lists are checked instead.
        std::vector<std::string> &got = r.news.empty() ? r.mail : r.news;
        if (row.head.empty()) {
            EXPECT_TRUE(r.mail.empty() && r.news.empty()) << r.err;
            continue;
        }
        ASSERT_EQ(1u, got.size()) << r.err;
        EXPECT_EQ(0u, got[0].find(row.head)) << got[0];
        EXPECT_EQ("Text\n", BodyOf(got[0]));
    }
}

TEST(ConvertMessage, NewsHeadersAndReplies) {
    ExportNode node({"NoSpamText nospam.", "FidoDomain 1-6 #fidonet.org"});
    PacketMessage m;
    m.to = "Bob";
    m.origin = {2, 292, 100, 0};
    // The MSGID names point 3 while the packet's origin has point 0. The Message-ID below has p3
    // in it, so it is built from the kludge and not from the origin.
    m.text = "AREA:FIDO.TEST\r\x01MSGID: 2:292/100.3 1234abcd\r\x01REPLY: <orig@example.org> 55\rXPost: alt.one\rBody\r";
    auto r = ExportMessages(node, {m});
    ASSERT_EQ(1u, r.news.size()) << r.err;
    // XPost adds a second newsgroup, NoSpamText goes in front of the sender's address, and the
    // address in the REPLY kludge becomes the References without the serial after it. No TimeZone
    // is given here, and the date ends with the seconds.
    EXPECT_EQ("Newsgroups: fido.test,alt.one\n"
              "From: nospam.joe@example.com (Ann Other)\n"
              "Subject: Subject\n"
              "Date: Mon, 05 Jun 2000 09:03:07\n"
              "Message-ID: <305441741@p3.f100.n292.z2.fidonet.org>\n"
              "References: <orig@example.org>\n"
              "X-Comment-To: Bob\n"
              "X-MailConverter: Quorvale-Linux v1.05\n"
              "Mime-version: 1.0\n"
              "Content-Type: text/plain; charset=us-ascii\n"
              "Content-Transfer-Encoding: 7bit\n",
              HeadOf(r.news[0]));
    // News is listed with Bn where mail has bn.
    EXPECT_EQ("NEWS0000\tnews\tBn\n", r.replies);
}

// An AddrMap can match by address or, as in the second row, by name although its node is 7 and the
// message comes from node 100. A second address in the map becomes the Reply-to. A FidoDomain with
// an at sign is the complete address; one without gets the sender's name in front, but no node
// parts.
TEST(ConvertMessage, FromAddresses) {
    struct Row {
        const char *name;
        std::vector<std::string> extra;
        qv::FtnAddress origin;
        std::string from;
    } rows[] = {
        {"addr map by address", {"AddrMap 2:292/100 ann@example.net,reply@example.net"}, {2, 292, 100, 0},
         "From: ann@example.net (Ann Other)\nReply-to: reply@example.net (Ann Other)\n"},
        {"addr map by name", {"AddrMap 2:292/7 named@example.net Ann Other"}, {2, 292, 100, 0},
         "From: named@example.net (Ann Other)\n"},
        {"first addr map without MapFidoOrg", {}, {2, 292, 100, 0}, "From: joe@example.com (Ann Other)\n"},
        {"MapFidoOrg", {"MapFidoOrg Yes"}, {2, 292, 100, 0},
         "From: Ann.Other@f100.n292.z2.fidonet.org (Ann Other)\n"},
        {"domain with an at sign", {"MapFidoOrg Yes", "FidoDomain 2 gate@example.org"}, {2, 292, 100, 0},
         "From: gate@example.org (Ann Other)\n"},
        {"plain domain", {"MapFidoOrg Yes", "FidoDomain 2 fido.example"}, {2, 292, 100, 0},
         "From: Ann.Other@fido.example (Ann Other)\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ExportNode node(row.extra);
        PacketMessage m;
        m.to = "x@example.org";
        m.text = "Hi\r";
        auto r = ExportMessages(node, {m});
        ASSERT_EQ(1u, r.mail.size()) << r.err;
        // From comes after To, so it is searched for with the line end before it, which ties the
        // match to the start of a line.
        EXPECT_NE(std::string::npos, r.mail[0].find("\n" + row.from)) << r.mail[0];
    }
}

// The first message has only kludges and an empty line, so no mail is made of it. Skipping it
// still has to read past its whole text, a kludge of 100000 characters included, or the second
// message would be read from the wrong place.
TEST(ConvertMessage, EmptyMessagesAreSkippedAndTheNextIsRead) {
    ExportNode node;
    PacketMessage empty, next;
    empty.to = "x@example.org";
    empty.text = "\x01MSGID: 2:292/100 1\r\x01" + std::string(100000, 'P') + "\r\r";
    next.to = "y@example.org";
    next.text = "Second\r";
    auto r = ExportMessages(node, {empty, next});
    ASSERT_EQ(1u, r.mail.size()) << r.err;
    EXPECT_EQ(0u, r.mail[0].find("To: y@example.org\n"));
    EXPECT_EQ("Second\n", BodyOf(r.mail[0]));
}

TEST(ConvertMessage, EightBitTextAndCharsets) {
    ExportNode node({"CharSetMap LATIN-1#2 iso-8859-1", "UseQP Yes"});
    PacketMessage m;
    m.to = "x@example.org";
    // The literal is split after \x01 because C is a hexadecimal digit and would be taken into the
    // escape.
    m.text = "\x01" "CHRS: LATIN-1 2\rGr\xFC\xDF = 1\r";
    auto r = ExportMessages(node, {m});
    ASSERT_EQ(1u, r.mail.size());
    // The number in CHRS chooses the map: "LATIN-1 2" matches LATIN-1#2. The two fields are
    // searched for together, since each would be misleading without the other.
    EXPECT_NE(std::string::npos, r.mail[0].find("charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n"));
    EXPECT_EQ("Gr=FC=DF =3D 1\n", BodyOf(r.mail[0]));
}

TEST(AttachmentEncoders, LineLengthsAndPadding) {
    std::string out;
    std::vector<unsigned char> bytes(58, 0xAB);
    // 57 bytes are 19 groups of three and give 76 characters with no padding.
    qv::EncodeBase64Line(bytes.data(), 57, out);
    EXPECT_EQ(76u, out.size());
    EXPECT_EQ(std::string::npos, out.find('='));
    // The encoders append to the string, so it is emptied before each call.
    out.clear();
    qv::EncodeBase64Line(bytes.data(), 1, out);
    // 0xAB is 10101011: its first six bits are 42, which is q, and the remaining two with four
    // zeros are 48, which is w.
    EXPECT_EQ("qw==", out);
    out.clear();
    qv::EncodeUuLine(bytes.data(), 45, out);
    // The first character is 32 plus the number of bytes, 77 or M for 45. Fifteen groups of four
    // follow, which makes 61.
    EXPECT_EQ('M', out[0]);
    EXPECT_EQ(61u, out.size());
    out.clear();
    unsigned char zero = 0;
    qv::EncodeUuLine(&zero, 1, out);
    // One byte gives the count character ! and just two more, not a full group of four. Zero bits
    // are written as a grave accent and not as a blank.
    EXPECT_EQ("!``", out);
}

}  // namespace

namespace {

TEST(ConvertMessage, ListMailingToTheMembersOfTheListsArea) {
    ExportNode node;
    std::string members;
    // A member takes a plus sign, the address, a name, a digit and an empty line. The member with
    // 3 must be missing from the Bcc below.
    for (const char *m : {"ann@x.example", "bob@x.example", "barred@x.example", "cid@x.example"})
        members += std::string("+\n") + m + "\nName\n" +
                   (std::string(m) == "barred@x.example" ? "3" : "1") + "\n\n";
    WriteFile(node.tmp / "demo.lst", "ListName Demo list\nListAddress demo-list@lists.example\n"
                                     "ListArea DEMO.LIST\nKeeperAddress keeper@lists.example\n"
                                     "ListUsers\n" + members);
    // Added after the node is made, because the path of the list file depends on the node's own
    // directory.
    node.lines.push_back("ListConfig " + node.tmp / "demo.lst");
    PacketMessage m;
    m.to = "All";
    m.text = "AREA:DEMO.LIST\rTo the list\r";
    auto r = ExportMessages(node, {m});
    ASSERT_EQ(1u, r.mail.size()) << r.err;
    // The recipients appear only in Bcc, without a To line. From stays the author, while answers
    // go to the list and errors to its keeper. The comparison ends before Date, since the rest is
    // tested elsewhere.
    EXPECT_EQ("Bcc: <ann@x.example>, <bob@x.example>,\n   <cid@x.example>\n"
              "From: joe@example.com (Ann Other)\n"
              "Reply-to: demo-list@lists.example\n"
              "Sender: demo-list@lists.example\n"
              "Errors-To: keeper@lists.example\n"
              "Return-Path: keeper@lists.example\n"
              "Subject: Subject\n",
              HeadOf(r.mail[0]).substr(0, HeadOf(r.mail[0]).find("Date:")));
    EXPECT_NE(std::string::npos, r.mail[0].find("\nX-Comment-To: All\nX-MailServer: Quorvale-Linux v1.05\n"));
    // One message to the list counts under mail and again under lists.
    EXPECT_NE(std::string::npos, r.err.find("mail: 1         news: 0         lists: 1    \n")) << r.err;
}

}  // namespace
