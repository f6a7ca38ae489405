// packet_writer_test.cpp - the bytes the import writes into a packet:
// header, packed message header, every kludge line form, trailers, end.

#include "import/message_head.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "frame/ftn_options.h"
#include "support/test_support.h"

namespace {

using namespace std::string_literals;

// Checks, byte by byte, the message headers, trailers and packet files that the import code
// produces. Small builders supply a fixed clock, a gateway configuration and one sample message,
// and each test changes just the fields it is about before formatting. Some tests compare the
// strings the Format functions return; others write through a PacketOutput, end the packet and
// read the file back. The writing order is packet header, then message header, body text and
// trailer for each message, then the end of the packet. The tests that reuse one set of buffers
// leave out the packet header, so that the file holds nothing but the messages and the end mark.
std::string Le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// A fixed clock, so that the PID, SPLIT and Via texts can be compared literally. The day, hour,
// minute and second all differ, so two swapped fields would show: the Via stamp must read
// 20261216.090807.
std::tm Now() {
    std::tm tm{};
    tm.tm_year = 126;  // 2026
    tm.tm_mon = 11;    // December
    tm.tm_mday = 16;
    tm.tm_hour = 9;
    tm.tm_min = 8;
    tm.tm_sec = 7;
    return tm;
}

// The gateway is 2:292/1 and its only uplink 2:292/100. Every other setting keeps its default, and
// the expected texts rely on that, for example on the origin line being written.
qv::GatewayConfig Config() {
    qv::GatewayConfig c;
    c.FidoAddr = {2, 292, 1, 0};
    qv::AddrMapEntry uplink;
    uplink.fido = {2, 292, 100, 0};
    c.AddrMap.push_back(uplink);
    return c;
}

// The month in the date counts from 1, unlike tm_mon: 6 is printed as Jun. The zone +0200 is not
// applied to the time, which stays 09:03:07 in the header. The target area NETMAIL makes the
// golden header start without an AREA line.
qv::ImportMessage Mail() {
    qv::ImportMessage m;
    m.senderAddress = "ann@example.org";
    m.senderName = "Ann Other";
    m.recipientAddress = "sysop@example.net";
    m.recipientName = "Sysop";
    m.replyAddress = "ann@example.org";
    m.subject = "Hello";
    m.date = {2000, 6, 5, 9, 3, 7, "+0200"};
    m.targetArea = "NETMAIL";
    m.destination = {2, 292, 100, 0};
    m.origin = {2, 292, 1, 0};
    m.kind = qv::ImportKind::Mail;
    return m;
}

// The kludge lines after the packed header and its four strings.
std::string Kludges(const std::string &header) {
    // The four strings are date, recipient, sender and subject, each ended by a zero byte. The
    // header passed in must have all four terminators: find() gives npos when one is missing, and
    // adding 1 wraps that to 0.
    size_t pos = qv::kPackedMessageFixedSize;
    for (int field = 0; field < 4; field++) pos = header.find('\0', pos) + 1;
    return header.substr(pos);
}

// Formats a header at the fixed time with an empty file list. Tests that need file names in the
// subject call FormatMessageHeader themselves.
std::string HeaderOf(const qv::GatewayConfig &c, const qv::ImportMessage &m,
                     qv::ImportKind kind = qv::ImportKind::Mail,
                     qv::JunkReason junk = qv::JunkReason::None, bool ownOrg = false) {
    return qv::FormatMessageHeader(c, m, kind, "", junk, ownOrg, Now());
}

TEST(PacketWriter, NetmailHeaderGoldenBytes) {
    // Seven 16-bit fields, low byte first: message type 2, origin node 1, destination node 100,
    // origin net, destination net, attribute 1 for private, cost 0. The literal after them needs
    // its s suffix, because a plain char pointer would end at the first zero byte.
    std::string expected = Le16(2) + Le16(1) + Le16(100) + Le16(292) + Le16(292) + Le16(1) +
                           Le16(0) + "05 Jun 00  09:03:07\0Sysop\0Ann Other\0Hello\0"s +
                           "\x01INTL 2:292/100 2:292/1\r"
                           "\x01REPLYADDR ann@example.org\r"
                           "\x01REPLYTO 2:292/1.0 UUCP\r"
                           "\x01PID: Quorvale-Linux v1.05\r";
    EXPECT_EQ(expected, HeaderOf(Config(), Mail()));

    // Mail imported into an echo area: an AREA line first, still private,
    // and the trailer still ends with the Via line.
    qv::ImportMessage m = Mail();
    m.targetArea = "GATE.MAIL";
    std::string h = HeaderOf(Config(), m);
    // Five two-byte fields come before the attribute word, so it sits at offset 10.
    EXPECT_EQ(Le16(1), h.substr(10, 2));
    // Position 0 means that nothing comes before the AREA line. Unlike the other control lines it
    // has no leading 0x01 byte.
    EXPECT_EQ(0u, Kludges(h).find("AREA:GATE.MAIL\r\x01INTL "));
    std::string trailer = qv::FormatMessageTrailer(Config(), m, qv::ImportKind::Mail, Now());
    // The stamp is the import time, not the message's own date. The zero byte at the end closes
    // the message text, so the comparison also proves that nothing follows the Via line.
    EXPECT_EQ("\x01Via 2:292/1 @20261216.090807 Quorvale-Linux v1.05\r\0"s,
              trailer.substr(trailer.find("\x01Via ")));
}

TEST(PacketWriter, DateField) {
    qv::ImportMessage m = Mail();
    EXPECT_EQ("05 Jun 00  09:03:07", qv::FormatFidoDate(m.date));
    // A date that was never filled in gives the start of 1970, not an empty field, so the header
    // keeps its length.
    EXPECT_EQ("01 Jan 70  00:00:00", qv::FormatFidoDate(qv::ImportDate{}));
    EXPECT_EQ("31 Dec 99  23:59:59", qv::FormatFidoDate({1999, 12, 31, 23, 59, 59, ""}));
    // Only the last two digits of the year are written, so 2105 and 2005 look the same in a
    // packet.
    EXPECT_EQ("01 Jan 05  00:00:00", qv::FormatFidoDate({2105, 1, 1, 0, 0, 0, ""}));
}

TEST(PacketWriter, NamesAndSubject) {
    struct Case {
        const char *name;
        std::string subject;
        long part, parts;
        bool files;
        qv::ImportKind kind;
        std::string expected;
    };
    std::string s71(71, 's'), s60(60, 's');
    // A subject holds at most 71 characters. The suffix " (1/3)" takes 6, so 60 characters grow to
    // 66 and fit, 68 would grow to 74 and keep only " (2", and 71 leave no room for it. With files
    // attached, the file list replaces the subject for mail and lists, but not for news.
    const Case cases[] = {
        {"71 chars split loses suffix", s71, 1, 3, false, qv::ImportKind::Mail, s71},
        {"60 chars split gets suffix", s60, 1, 3, false, qv::ImportKind::News, s60 + " (1/3)"},
        {"suffix cut to 71", std::string(68, 's'), 2, 3, false, qv::ImportKind::Mail,
         std::string(68, 's') + " (2"},
        {"one part, no suffix", "Hello", 1, 1, false, qv::ImportKind::Mail, "Hello"},
        {"80 chars cut", std::string(80, 's'), 1, 1, false, qv::ImportKind::Mail, s71},
        {"mail with files", "Hello", 1, 1, true, qv::ImportKind::Mail, "a.zip b.txt"},
        {"list with files", "Hello", 1, 1, true, qv::ImportKind::List, "a.zip b.txt"},
        {"news keeps subject", "Hello", 1, 1, true, qv::ImportKind::News, "Hello"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qv::ImportMessage m = Mail();
        m.subject = c.subject;
        m.partNumber = c.part;
        m.partCount = c.parts;
        m.hasFiles = c.files;
        std::string h = qv::FormatMessageHeader(Config(), m, c.kind, "a.zip b.txt",
                                                qv::JunkReason::None, false, Now());
        // The sender's 9 characters and their zero byte make the 10 that are skipped; the subject
        // starts right after them.
        size_t subject = h.find("Ann Other") + 10;
        EXPECT_EQ(c.expected, h.substr(subject, h.find('\0', subject) - subject));
        // The casts to unsigned char matter where char is signed: a byte of 0x80 or more would
        // otherwise be sign-extended and set the upper bits of the result.
        uint16_t attribute = static_cast<uint16_t>(static_cast<unsigned char>(h[10]) |
                                                   (static_cast<unsigned char>(h[11]) << 8));
        // 0x0001 marks a private message and is set for mail only. 0x0010 marks an attached file
        // and goes with the subject that lists the files, so news never gets it.
        uint16_t wanted = (c.kind == qv::ImportKind::Mail ? 0x0001 : 0) |
                          (c.files && c.kind != qv::ImportKind::News ? 0x0010 : 0);
        EXPECT_EQ(wanted, attribute);
    }

    qv::ImportMessage m = Mail();
    m.recipientName = std::string(40, 'R');
    std::string h = HeaderOf(Config(), m);
    // The zero bytes on both sides of the name make the match exact: 34 or 36 letters would not be
    // found.
    EXPECT_NE(std::string::npos, h.find("\0"s + std::string(35, 'R') + "\0Ann Other\0"s));

    qv::GatewayConfig email = Config();
    // With this setting the two name fields carry the e-mail addresses instead of the names.
    email.HeaderInfoField = 1;
    h = HeaderOf(email, Mail());
    EXPECT_NE(std::string::npos, h.find("\0sysop@example.net\0ann@example.org\0Hello\0"s));
}

TEST(PacketWriter, EveryKludgeLineForm) {
    qv::GatewayConfig c = Config();
    // INTL has no room for points, so point 5 of the origin and point 7 of the destination must
    // turn up in the FMPT and TOPT lines.
    c.FidoAddr = {2, 292, 1, 5};
    c.JunkAction = qv::JunkActionKind::Junk;
    c.OwnOrgAction = qv::JunkActionKind::Junk;
    qv::ImportMessage m = Mail();
    m.targetArea = "DE.COMM.MISC";
    m.origin = {2, 292, 1, 5};
    m.destination = {2, 292, 100, 7};
    m.messageId = "123@p1.f2.n3.z4.fidonet.org";
    // A message ID already recognised as a Fido one is written back as address and serial number:
    // 123 becomes 0000007B. The reply ID set below has no such form, so it is written in angle
    // brackets with its CRC-32.
    m.fidoMessageId = {true, {4, 3, 2, 1}, 123};
    m.replyId = "abc@example.org";
    m.partNumber = 1;
    m.partCount = 2;
    m.fidoCharset = "LATIN-1 2";
    m.junkToName = "All";
    std::string k = Kludges(qv::FormatMessageHeader(c, m, qv::ImportKind::News, "",
                                                    qv::JunkReason::FromEqualsTo, true, Now()));
    // The order of the lines is part of what is checked. The literal is split after 0x01 before
    // FMPT and CHRS because F and C are hex digits and would be read as part of the escape. Both
    // junk marks are present, each with its own JUNKMAIL-TO, and the SPLIT line carries the import
    // time.
    EXPECT_EQ(
        "AREA:DE.COMM.MISC\r"
        "\x01INTL 2:292/100 2:292/1\r"
        "\x01"
        "FMPT 5\r"
        "\x01TOPT 7\r"
        "\x01REPLYADDR ann@example.org\r"
        "\x01REPLYTO 2:292/1.5 UUCP\r"
        "\x01MSGID: 4:3/2.1 0000007B\r"
        "\x01REPLY: <abc@example.org> " +
            [] {
                char b[16];
                // %lX takes an unsigned long, hence the cast. The CRC comes from Crc32 itself, so
                // this test pins the eight upper-case digits and their place in the line, not the
                // checksum.
                std::snprintf(b, sizeof b, "%08lX",
                              static_cast<unsigned long>(qv::Crc32("abc@example.org")));
                return std::string(b);
            }() +
            "\r"
            "\x01PID: Quorvale-Linux v1.05\r"
            "\x01SPLIT: 16 Dec 26 09:08:07 @292/1       00000 01/02 +++++++++++\r"
            "\x01"
            "CHRS: LATIN-1 2\r"
            "\x01JUNKMAIL: from=to\r"
            "\x01JUNKMAIL-TO: All\r"
            "\x01JUNKMAIL: OwnOrg\r"
            "\x01JUNKMAIL-TO: All\r",
        k);

    // Later parts carry no MSGID or REPLY; a routed sender no REPLYADDR or
    // REPLYTO; JUNKMAIL-TO only when the action is junk.
    m.partNumber = 2;
    m.routedSender = true;
    // Neither action is junk now. The JUNKMAIL lines that name the reasons must still be written,
    // as the last check of this block shows.
    c.JunkAction = qv::JunkActionKind::Move;
    c.OwnOrgAction = qv::JunkActionKind::Kill;
    k = Kludges(
        qv::FormatMessageHeader(c, m, qv::ImportKind::News, "", qv::JunkReason::Body, true, Now()));
    EXPECT_EQ(std::string::npos, k.find("MSGID"));
    // One search covers three lines, since REPLY is also the start of REPLYADDR and REPLYTO.
    EXPECT_EQ(std::string::npos, k.find("REPLY"));
    EXPECT_EQ(std::string::npos, k.find("JUNKMAIL-TO"));
    EXPECT_NE(std::string::npos, k.find("02/02 +++++++++++\r\x01"));
    EXPECT_NE(std::string::npos, k.find("\x01JUNKMAIL: body\r\x01JUNKMAIL: OwnOrg\r"));

    const struct {
        qv::JunkReason reason;
        const char *word;
    } words[] = {{qv::JunkReason::From, "from"},
                 {qv::JunkReason::Subject, "subject"},
                 {qv::JunkReason::Body, "body"},
                 {qv::JunkReason::Group, "group"},
                 {qv::JunkReason::FromEqualsTo, "from=to"},
                 {qv::JunkReason::ImportExport, "imp/exp"}};
    for (const auto &w : words) {
        SCOPED_TRACE(w.word);
        k = Kludges(HeaderOf(Config(), Mail(), qv::ImportKind::Mail, w.reason));
        // The closing \r is needed: without it the word "from" would also match a line that says
        // "from=to".
        EXPECT_NE(std::string::npos, k.find("\x01JUNKMAIL: "s + w.word + "\r"));
    }
}

TEST(PacketWriter, IdentifierForms) {
    qv::GatewayConfig c = Config();
    qv::ImportMessage m = Mail();
    m.messageId = "x@y";
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08lX", static_cast<unsigned long>(qv::Crc32("x@y")));
    EXPECT_NE(std::string::npos, Kludges(HeaderOf(c, m)).find("\x01MSGID: <x@y> "s + crc + "\r"));
    // Strict mode puts the Fido address where the bracketed ID stood. The number stays the CRC of
    // the original ID, so it still depends on that ID.
    c.StrictFidoMsgID = true;
    EXPECT_NE(std::string::npos,
              Kludges(HeaderOf(c, m)).find("\x01MSGID: 2:292/1.0 "s + crc + "\r"));
}

TEST(PacketWriter, ValuesNeverBreakTheFraming) {
    qv::ImportMessage m = Mail();
    m.subject = "a\0b"s;
    // The carriage return would end the REPLYADDR line and let the rest pass as a second INTL
    // line. It must become a blank, which keeps the whole value on one line; the 0x01 byte may
    // stay, as it no longer starts a line.
    m.replyAddress = "x@y\r\x01INTL 1:1/1 1:1/1";
    std::string h = HeaderOf(Config(), m);
    EXPECT_NE(std::string::npos, h.find("\0a b\0"s));
    EXPECT_NE(std::string::npos, h.find("\x01REPLYADDR x@y \x01INTL 1:1/1 1:1/1\r"));
    EXPECT_EQ(4, std::count(h.begin(), h.end(), '\r'));  // INTL, REPLYADDR, REPLYTO, PID
}

TEST(PacketWriter, Trailers) {
    struct Case {
        const char *name;
        qv::KillOriginKind killOrigin;
        qv::ImportKind kind;
        bool tear;
        bool via;
    };
    // Two independent choices are checked. The tear and origin lines stay with No, go with Yes,
    // and with Email go for mail only. The last lines depend on the kind alone: Via for mail,
    // SEEN-BY and PATH for news and lists.
    const Case cases[] = {
        {"no, mail", qv::KillOriginKind::No, qv::ImportKind::Mail, true, true},
        {"no, news", qv::KillOriginKind::No, qv::ImportKind::News, true, false},
        {"yes, mail", qv::KillOriginKind::Yes, qv::ImportKind::Mail, false, true},
        {"yes, list", qv::KillOriginKind::Yes, qv::ImportKind::List, false, false},
        {"email, mail", qv::KillOriginKind::Email, qv::ImportKind::Mail, false, true},
        {"email, news", qv::KillOriginKind::Email, qv::ImportKind::News, true, false},
        {"email, list", qv::KillOriginKind::Email, qv::ImportKind::List, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qv::GatewayConfig config = Config();
        config.KillOrigin = c.killOrigin;
        std::string expected;
        // The leading \r puts the tear line on a line of its own even when the body does not end
        // with one. With no Origin setting and no organization, the origin text is the sender's
        // address.
        if (c.tear)
            expected += "\r--- Quorvale-Linux v1.05\r * Origin: ann@example.org (2:292/1)\r";
        expected += c.via ? "\x01Via 2:292/1 @20261216.090807 Quorvale-Linux v1.05\r"
                          : "SEEN-BY: 292/1\r\x01PATH: 292/1\r";
        expected += '\0';
        EXPECT_EQ(expected, qv::FormatMessageTrailer(config, Mail(), c.kind, Now()));
    }
}

TEST(PacketWriter, OriginLine) {
    qv::GatewayConfig c = Config();
    qv::ImportMessage m = Mail();
    m.organization = "Example Org";
    // The lambda holds c and m by reference, so each call formats with the settings as they stand
    // then. The result is the origin line without its closing \r.
    auto origin = [&] {
        std::string t = qv::FormatMessageTrailer(c, m, qv::ImportKind::News, Now());
        size_t at = t.find(" * Origin: ");
        return t.substr(at, t.find('\r', at) - at);
    };
    EXPECT_EQ(" * Origin: Example Org (2:292/1)", origin());
    // The configured text wins over the message's organization, which is still set here.
    c.Origin = "My Node";
    EXPECT_EQ(" * Origin: My Node (2:292/1)", origin());
    c.FidoAddr.point = 5;
    EXPECT_EQ(" * Origin: My Node (2:292/1.5)", origin());
    c.Origin = std::string(63, 'o');
    std::string line = origin();
    // The text and the address share 65 characters. The address 2:292/1.5 takes 9, so 56 of the 63
    // letters stay, and 11 for the prefix, 56, 2 for " (", 9 and 1 for ")" make a line of 79.
    EXPECT_EQ(" * Origin: " + std::string(65 - 9, 'o') + " (2:292/1.5)", line);
    EXPECT_LE(line.size(), 79u);
}

// A packet that one set of buffers writes message after message into, and
// the bytes each message should have added.
struct PacketInTurn {
    // Declared first, so it is destroyed last: the packet in it is gone before the directory
    // object is.
    qvtest::TempDir dir;
    qv::PacketOutput packet;
    qv::MessageHeadBuffers buffers;
    std::string expected;

    PacketInTurn() {
        // The packet takes over the descriptor. A failed open can't stop the test here, because
        // ASSERT macros don't work in a constructor, so each test checks IsOpen() first.
        packet.Start(
            qv::UniqueFd(::open((dir / "p.PKT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)));
    }
    // The packet's bytes once ended ("" when it could not be ended).
    std::string Ended() {
        qv::UniqueFd ended;
        // Call this once, after the last message: ending the packet leaves it closed for writing.
        return qv::EndPacket(packet, ended) ? qvtest::ReadFile(dir / "p.PKT") : "";
    }
};

// One set of buffers writes the trailers of message after message (and
// keeps the last one made): each must come out as the trailer made afresh,
// whatever changed since the message before.
TEST(PacketWriter, TrailersInTurnAreEachAsMadeAfresh) {
    struct Step {
        const char *name;
        qv::ImportKind kind;
        qv::KillOriginKind killOrigin;
        std::string origin, organization;
        bool utf8;
        qv::FtnAddress gateway;
        int second;
    };
    using K = qv::ImportKind;
    using O = qv::KillOriginKind;
    // The two accented letters take two bytes each, so this is 76 bytes but 74 characters. Both
    // are too long for the origin line, so it is cut whichever way the length is taken.
    const std::string longText = "Gr\xC3\xBC\xC3\x9F" + std::string(70, 'e');
    const qv::FtnAddress node{2, 292, 1, 0}, point{2, 292, 1, 5}, zone3{3, 292, 1, 5};
    // The order of the rows matters, as each is judged against what the buffers kept from the row
    // before. Most change one thing only, such as the second or the organization. Put a new row
    // next to the one it should differ from.
    const Step steps[] = {
        {"news", K::News, O::No, "", "", false, node, 7},
        {"the same news again", K::News, O::No, "", "", false, node, 7},
        {"mail", K::Mail, O::No, "", "", false, node, 7},
        {"mail a second later", K::Mail, O::No, "", "", false, node, 8},
        {"list", K::List, O::No, "", "", false, node, 8},
        {"organization", K::News, O::No, "", "Example Org", false, node, 8},
        {"another organization", K::News, O::No, "", "Other Org", false, node, 8},
        {"Origin set", K::News, O::No, "My Node", "Other Org", false, node, 8},
        {"cut as bytes", K::News, O::No, longText, "", false, node, 8},
        {"cut as UTF-8", K::News, O::No, longText, "", true, node, 8},
        {"no origin line", K::News, O::Yes, "", "", false, node, 8},
        {"origin line again", K::News, O::No, "", "", false, node, 8},
        {"the gateway a point", K::News, O::No, "", "", false, point, 8},
        {"KillOrigin Email, mail", K::Mail, O::Email, "", "", false, node, 8},
        {"the gateway in another zone", K::Mail, O::Email, "", "", false, zone3, 8},
    };
    PacketInTurn p;
    ASSERT_TRUE(p.packet.IsOpen());
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        qv::GatewayConfig c = Config();
        c.KillOrigin = step.killOrigin;
        c.Origin = step.origin;
        c.FidoAddr = step.gateway;
        qv::ImportMessage m = Mail();
        m.organization = step.organization;
        m.fidoUtf8 = step.utf8;
        std::tm now = Now();
        now.tm_sec = step.second;
        // Made without the shared buffers, so it can't be affected by anything they kept from
        // earlier rows.
        std::string afresh = qv::FormatMessageTrailer(c, m, step.kind, now);
        p.expected += afresh;
        ASSERT_TRUE(qv::WriteMessageTrailer(step.kind, p.packet, p.buffers, c, m, now));
        EXPECT_EQ(afresh, p.buffers.trailer);
    }
    // Checks the file as well as the buffer: the messages must follow each other without gaps, and
    // then come the two zero bytes of the packet end.
    EXPECT_EQ(p.expected + "\0\0"s, p.Ended());
}

// The same for message headers: the address and REPLYTO lines kept from
// the message before must never stand for other addresses.
TEST(PacketWriter, HeadersInTurnAreEachAsMadeAfresh) {
    struct Step {
        const char *name;
        qv::FtnAddress destination, origin, gateway;
        bool routed;
    };
    // otherZone differs from point in the zone only, and otherNet from uplink in the net only. A
    // comparison of old and new addresses that skipped one of these parts would reuse the wrong
    // line.
    const qv::FtnAddress uplink{2, 292, 100, 0}, node{2, 292, 1, 0}, point{2, 292, 1, 5},
        otherZone{3, 292, 1, 5}, otherNet{2, 293, 100, 0};
    // The rows also go back to earlier addresses, so a kept line must be replaced on the way back
    // too, not just on the first change.
    const Step steps[] = {
        {"netmail", uplink, node, node, false},
        {"the same again", uplink, node, node, false},
        {"to a point", point, node, node, false},
        {"from a point", uplink, point, node, false},
        {"from the same point in another zone", uplink, otherZone, node, false},
        {"to another net", otherNet, node, node, false},
        {"routed sender", otherNet, node, node, true},
        {"gateway a point", uplink, node, point, false},
        {"gateway in another zone", uplink, node, otherZone, false},
        {"gateway a node again", uplink, node, node, false},
    };
    PacketInTurn p;
    ASSERT_TRUE(p.packet.IsOpen());
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        qv::GatewayConfig c = Config();
        c.FidoAddr = step.gateway;
        qv::ImportMessage m = Mail();
        m.destination = step.destination;
        m.origin = step.origin;
        m.routedSender = step.routed;
        std::string afresh = HeaderOf(c, m);
        p.expected += afresh;
        ASSERT_TRUE(qv::WriteMessageHeader(p.packet, p.buffers, c, m, qv::ImportKind::Mail, "",
                                           qv::JunkReason::None, false, Now()));
        EXPECT_EQ(afresh, p.buffers.text);
    }
    EXPECT_EQ(p.expected + "\0\0"s, p.Ended());
}

TEST(PacketWriter, PacketHeaderAndEnd) {
    qvtest::TempDir dir;
    qv::GatewayConfig c = Config();
    c.FidoAddr = {2, 292, 1, 5};
    // Eight characters fill the password field of a type 2 packet header completely, so it must be
    // read back without relying on a closing zero byte.
    c.PacketPwd = "PASSWORD";
    qv::PacketOutput packet;
    packet.Start(
        qv::UniqueFd(::open((dir / "00000000.PKT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)));
    ASSERT_TRUE(packet.IsOpen());
    ASSERT_TRUE(qv::WritePacketHeader(packet, qv::GatewayPacketOptions(c), Now()));
    qv::UniqueFd ended;
    ASSERT_TRUE(qv::EndPacket(packet, ended));
    EXPECT_FALSE(packet.IsOpen());

    std::string bytes = qvtest::ReadFile(dir / "00000000.PKT");
    // A header of 58 bytes and the two zero bytes of the end: a packet without messages holds
    // nothing else.
    ASSERT_EQ(60u, bytes.size());
    EXPECT_EQ("\0\0"s, bytes.substr(58));
    qv::PacketHeader h;
    ASSERT_TRUE(qv::DecodePacketHeader(bytes.data(), bytes.size(), h));
    EXPECT_TRUE(h.type2Plus);
    EXPECT_EQ((qv::FtnAddress{2, 292, 1, 5}), h.origin);
    // The destination comes from the one uplink in the address map.
    EXPECT_EQ((qv::FtnAddress{2, 292, 100, 0}), h.destination);
    EXPECT_EQ("PASSWORD", h.password);
    EXPECT_EQ(2026, h.year);
    // The month in a packet header counts from 0, so December is 11, while the year is written in
    // full.
    EXPECT_EQ(11, h.month);
    EXPECT_EQ(16, h.day);
    EXPECT_EQ(7, h.second);
    EXPECT_EQ(0, h.baud);
    EXPECT_EQ(0x00, h.productLow);
    EXPECT_EQ(0x01, h.productHigh);
}

TEST(PacketWriter, ClosedPacketEndsWithTwoZeroBytesAfterLastMessage) {
    qvtest::TempDir dir;
    qv::PacketOutput packet;
    packet.Start(qv::UniqueFd(::open((dir / "p.PKT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)));
    ASSERT_TRUE(packet.IsOpen());
    ASSERT_TRUE(qv::WritePacketHeader(packet, qv::GatewayPacketOptions(Config()), Now()));
    qv::ImportMessage m = Mail();
    ASSERT_TRUE(qv::WriteMessageHeader(packet, Config(), m, qv::ImportKind::Mail, "",
                                       qv::JunkReason::None, false, Now()));
    // The body goes between header and trailer as it is. No zero byte may be added here, as the
    // trailer brings the one that ends the message.
    packet.Append("text\r");
    ASSERT_TRUE(qv::WriteMessageTrailer(qv::ImportKind::Mail, packet, Config(), m, Now()));
    qv::UniqueFd ended;
    ASSERT_TRUE(qv::EndPacket(packet, ended));
    std::string bytes = qvtest::ReadFile(dir / "p.PKT");
    // The program name and version with \r make 21 bytes. Of the three zero bytes after them, the
    // first ends the message and the other two end the packet.
    EXPECT_EQ("Quorvale-Linux v1.05\r\0\0\0"s, bytes.substr(bytes.size() - 24));
}

TEST(PacketWriter, ReaderWalksWhatTheWriterWrote) {
    qvtest::TempDir dir;
    qv::PacketOutput packet;
    packet.Start(qv::UniqueFd(::open((dir / "p.PKT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)));
    ASSERT_TRUE(packet.IsOpen());
    ASSERT_TRUE(qv::WritePacketHeader(packet, qv::GatewayPacketOptions(Config()), Now()));
    qv::ImportMessage first = Mail();
    qv::ImportMessage second = Mail();
    second.subject = "Second";
    second.targetArea = "GATE.TEST";
    for (const qv::ImportMessage *m : {&first, &second}) {
        ASSERT_TRUE(qv::WriteMessageHeader(packet, Config(), *m, qv::ImportKind::News, "",
                                           qv::JunkReason::None, false, Now()));
        packet.Append("Body\r");
        ASSERT_TRUE(qv::WriteMessageTrailer(qv::ImportKind::News, packet, Config(), *m, Now()));
    }
    qv::UniqueFd ended;
    ASSERT_TRUE(qv::EndPacket(packet, ended));
    std::string bytes = qvtest::ReadFile(dir / "p.PKT");

    // Whole, and cut in the middle of the second message's header.
    for (size_t cut : {bytes.size(), bytes.size() / 2 + 40}) {
        SCOPED_TRACE(cut);
        qvtest::WriteFile(dir / "r.PKT", bytes.substr(0, cut));
        FILE *f = std::fopen((dir / "r.PKT").c_str(), "rb");
        ASSERT_NE(nullptr, f);
        qv::PacketHeader h;
        ASSERT_TRUE(qv::ReadPacketHeader(f, h));
        EXPECT_TRUE(h.type2Plus);
        std::vector<std::string> subjects;
        qv::PackedMessageHeader m;
        while (qv::ReadPackedMessageHeader(f, m)) {
            // A message cut short keeps what was read of its strings.
            if (subjects.empty() || cut == bytes.size()) {
                EXPECT_EQ("05 Jun 00  09:03:07", m.date);
                EXPECT_EQ("Sysop", m.toName);
            }
            subjects.push_back(m.subject);
            int c;
            // Reading a message header leaves the file at the message text. This skips the text
            // and its closing zero byte, so that the next read starts at a message header or at
            // the packet end. The variable is an int to tell EOF from a byte of 0xFF.
            while ((c = std::getc(f)) != EOF && c != 0) {
            }
        }
        std::fclose(f);
        // After the cut only the first subject is certain, so the test doesn't fix whether the
        // second message is reported.
        if (cut == bytes.size())
            EXPECT_EQ((std::vector<std::string>{"Hello", "Second"}), subjects);
        else
            EXPECT_EQ("Hello", subjects.at(0));
    }
}

}  // namespace
