// ftn_packet_format_test.cpp - golden bytes and hostile input for the
// packet header, the packed message header and the stored message header.

#include "ftn/packet_format.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

using namespace std::string_literals;

// Compares three binary layouts with bytes put together by hand: the 58-byte packet header, the
// packed message header with its NUL-ended strings, and the 190-byte stored message header. This
// helper writes a word low byte first, so the expected bytes do not depend on the encoders under
// test. The decoders then get the same bytes with single words replaced, cut short or without
// NULs. The stream functions work on files in a temporary directory.
std::string Le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// The base for the header tests, which replace words at fixed offsets in its encoded form. The
// origin has point 3, so losing the point in a plain Type 2 header shows.
qv::PacketHeader SampleHeader() {
    qv::PacketHeader h;
    h.origin = {2, 292, 854, 3};
    h.destination = {2, 292, 100, 0};
    h.year = 2000;
    h.month = 5;
    h.day = 5;
    h.hour = 9;
    h.minute = 3;
    h.second = 7;
    h.password = "SECRET";
    return h;
}

TEST(PacketHeader, GoldenBytes) {
    // Literals that hold NUL bytes need the s suffix; as plain C strings they would end at the
    // first NUL. The month is written as given, and the capability word stands twice, first with
    // its bytes swapped.
    std::string expected = Le16(854) + Le16(100) + Le16(2000) + Le16(5) + Le16(5) + Le16(9) +
                           Le16(3) + Le16(7) + Le16(0) + Le16(2) + Le16(292) + Le16(292) +
                           "\x00\x00"s + "SECRET\0\0"s + Le16(2) + Le16(2) + Le16(0) + "\x00\x01"s +
                           "\x01\x00"s + "\x01\x00"s + Le16(2) + Le16(2) + Le16(3) + Le16(0) +
                           "\0\0\0\0"s;
    // Checks the expected string itself, so that a slip in the literals is not taken for an
    // encoder fault.
    ASSERT_EQ(58u, expected.size());
    EXPECT_EQ(expected, qv::EncodePacketHeader(SampleHeader()));
}

TEST(PacketHeader, PasswordField) {
    const struct {
        const char *password;
        std::string field;
    } cases[] = {
        {"", std::string(8, '\0')},
        {"ABCDEFG", "ABCDEFG\0"s},
        {"ABCDEFGH", "ABCDEFGH"},  // exactly 8: no NUL
        {"ABCDEFGHIJ", "ABCDEFGH"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.password);
        qv::PacketHeader h = SampleHeader();
        h.password = c.password;
        std::string bytes = qv::EncodePacketHeader(h);
        ASSERT_EQ(58u, bytes.size());
        // The password field starts at 0x1A, after twelve words and two single bytes, and is 8
        // bytes long. Shorter passwords are filled with NULs and longer ones cut.
        EXPECT_EQ(c.field, bytes.substr(0x1A, 8));
        qv::PacketHeader back;
        ASSERT_TRUE(qv::DecodePacketHeader(bytes.data(), bytes.size(), back));
        // A password of exactly 8 has no NUL to stop at, so the decoder must stop at the end of
        // the field.
        EXPECT_EQ(std::string(c.password).substr(0, 8), back.password);
    }
}

TEST(PacketHeader, Type2PlusDetection) {
    std::string good = qv::EncodePacketHeader(SampleHeader());
    qv::PacketHeader h;
    ASSERT_TRUE(qv::DecodePacketHeader(good.data(), good.size(), h));
    EXPECT_TRUE(h.type2Plus);
    EXPECT_EQ((qv::FtnAddress{2, 292, 854, 3}), h.origin);
    EXPECT_EQ((qv::FtnAddress{2, 292, 100, 0}), h.destination);
    EXPECT_EQ(2000, h.year);

    // Plain Type 2: first zone copies, no points.  The second copies and
    // points differ here to show which fields are taken.
    const struct {
        const char *name;
        // In the "swapped" row the two values still mirror each other, but the low bit of the word
        // at 0x2C is clear. Matching copies alone are therefore not enough for Type 2+.
        std::string copyAt28;
        std::string wordAt2C;
    } plain[] = {
        {"capability 0", "\0\0"s, "\0\0"s},
        {"word without copy", "\0\0"s, "\x01\x00"s},
        {"copy without word", "\x00\x01"s, "\0\0"s},
        {"swapped", "\x01\x00"s, "\x00\x01"s},
    };
    for (const auto &c : plain) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        // The second origin zone copy at 0x2E stays 2, so a result of zone 7 proves that the first
        // copy was read.
        bytes.replace(0x22, 2, Le16(7));  // first origin zone copy
        bytes.replace(0x28, 2, c.copyAt28);
        bytes.replace(0x2C, 2, c.wordAt2C);
        ASSERT_TRUE(qv::DecodePacketHeader(bytes.data(), bytes.size(), h));
        EXPECT_FALSE(h.type2Plus);
        EXPECT_EQ((qv::FtnAddress{7, 292, 854, 0}), h.origin);
        EXPECT_EQ((qv::FtnAddress{2, 292, 100, 0}), h.destination);
    }

    std::string type1 = good;
    // The word at 0x12 is the packet type: 1 is refused, while 3 is accepted like 2.
    type1.replace(0x12, 2, Le16(1));
    EXPECT_FALSE(qv::DecodePacketHeader(type1.data(), type1.size(), h));
    std::string type3 = good;
    type3.replace(0x12, 2, Le16(3));
    EXPECT_TRUE(qv::DecodePacketHeader(type3.data(), type3.size(), h));
    // One byte less than the full header is refused, and so is a null pointer with length 0.
    EXPECT_FALSE(qv::DecodePacketHeader(good.data(), 57, h));
    EXPECT_FALSE(qv::DecodePacketHeader(nullptr, 0, h));
}

TEST(PackedMessageHeader, GoldenBytesAndCuts) {
    qv::PackedMessageHeader h;
    h.origNode = 854;
    h.destNode = 100;
    h.origNet = 292;
    h.destNet = 293;
    h.attribute = qv::kAttrPrivate | qv::kAttrFileAttached;
    h.date = "05 Jun 00  09:03:07";
    // Names are cut to 35 characters and the subject to 71, each followed by a NUL, giving at most
    // 36 and 72 bytes.
    h.toName = std::string(40, 'T');
    h.fromName = "Ann Other";
    h.subject = std::string(80, 'S');
    std::string expected = Le16(2) + Le16(854) + Le16(100) + Le16(292) + Le16(293) + Le16(0x11) +
                           Le16(0) + "05 Jun 00  09:03:07\0"s + std::string(35, 'T') + '\0' +
                           "Ann Other\0"s + std::string(71, 'S') + '\0';
    EXPECT_EQ(expected, qv::EncodePackedMessageHeader(h));
}

TEST(PackedMessageHeader, ReaderNeverTrustsTerminators) {
    qvtest::TempDir dir;
    // Returns the stream position after a successful read and -1 after a failed one, so one number
    // tells both whether the header was read and where the text begins.
    auto readFrom = [&](const std::string &bytes, qv::PackedMessageHeader &h) {
        qvtest::WriteFile(dir / "p.pkt", bytes);
        FILE *f = std::fopen((dir / "p.pkt").c_str(), "rb");
        bool ok = qv::ReadPackedMessageHeader(f, h);
        long pos = std::ftell(f);
        std::fclose(f);
        return ok ? pos : -1L;
    };
    // Seven words, 14 bytes, with different node and net numbers so that mixed-up fields show.
    std::string fixed = Le16(2) + Le16(1) + Le16(2) + Le16(3) + Le16(4) + Le16(0x10) + Le16(0);
    qv::PackedMessageHeader h;

    // The two zero bytes that end a packet, and a cut fixed part.
    EXPECT_EQ(-1, readFrom("\0\0"s, h));
    // 13 bytes, one short of the fixed part.
    EXPECT_EQ(-1, readFrom(fixed.substr(0, 13), h));

    // A normal header: the stream stands at the text.
    std::string normal = fixed + "05 Jun 00  09:03:07\0To\0From\0Subj\0"s + "AREA:X\r";
    // The text "AREA:X" with its CR is 7 bytes long, and the reader must not have taken any of it.
    ASSERT_EQ(static_cast<long>(normal.size() - 7), readFrom(normal, h));
    EXPECT_EQ(1, h.origNode);
    EXPECT_EQ(4, h.destNet);
    EXPECT_EQ(0x10, h.attribute);
    EXPECT_EQ("05 Jun 00  09:03:07", h.date);
    EXPECT_EQ("Subj", h.subject);

    // A 30-character date is cut to 20; its rest is read as the next field.
    std::string longDate = fixed + std::string(20, 'D') + "0123456789\0From\0Subj\0"s;
    readFrom(longDate, h);
    EXPECT_EQ(std::string(20, 'D'), h.date);
    EXPECT_EQ("0123456789", h.toName);
    EXPECT_EQ("From", h.fromName);

    // A packet that ends inside the strings: what was there is kept.
    readFrom(fixed + "05 Jun"s, h);
    EXPECT_EQ("05 Jun", h.date);
    EXPECT_EQ("", h.toName);
    EXPECT_EQ("", h.subject);

    // A name without NUL longer than any field stops at the limit.
    readFrom(fixed + "d\0"s + std::string(300, 'N'), h);
    // The 300 characters run on from field to field: 127 for the first name, 127 for the second
    // and the remaining 46 for the subject.
    EXPECT_EQ(127u, h.toName.size());
    EXPECT_EQ(127u, h.fromName.size());
    EXPECT_EQ(46u, h.subject.size());
}

TEST(StoredMessageHeader, LayoutAndRoundTrip) {
    qv::StoredMessageHeader h;
    h.fromName = std::string(40, 'F');
    h.toName = "Sysop";
    h.subject = "Hello";
    h.date = "05 Jun 00  09:03:07";
    h.timesRead = 1;
    h.destNode = 100;
    h.origNode = 854;
    h.cost = 2;
    h.origNet = 292;
    h.destNet = 293;
    // Stored as a raw byte at offset 176, between the address words and the reply word.
    h.revisionFields[0] = 0xAA;
    h.replyTo = 3;
    h.attribute = qv::kAttrPrivate | qv::kAttrKillSent;
    h.nextReply = 4;
    std::string bytes = qv::EncodeStoredMessageHeader(h);
    // The strings take 36, 36, 72 and 20 bytes, which puts the first word at 164. Six words, 8
    // revision bytes and three more words make up the rest.
    ASSERT_EQ(190u, bytes.size());
    EXPECT_EQ(std::string(35, 'F') + '\0', bytes.substr(0, 36));
    EXPECT_EQ("Sysop\0"s, bytes.substr(36, 6));
    EXPECT_EQ("Hello\0"s, bytes.substr(72, 6));
    EXPECT_EQ("05 Jun 00  09:03:07\0"s, bytes.substr(144, 20));
    EXPECT_EQ(Le16(1) + Le16(100) + Le16(854) + Le16(2) + Le16(292) + Le16(293),
              bytes.substr(164, 12));
    EXPECT_EQ('\xAA', bytes[176]);
    EXPECT_EQ(Le16(3) + Le16(0x81) + Le16(4), bytes.substr(184, 6));

    qv::StoredMessageHeader back;
    ASSERT_TRUE(qv::DecodeStoredMessageHeader(bytes.data(), bytes.size(), back));
    EXPECT_EQ(std::string(35, 'F'), back.fromName);
    EXPECT_EQ("Sysop", back.toName);
    EXPECT_EQ(854, back.origNode);
    EXPECT_EQ(293, back.destNet);
    EXPECT_EQ(0x81, back.attribute);
    // Encoding the decoded header again gives the same bytes, so decoding lost nothing that the
    // layout holds.
    EXPECT_EQ(qv::EncodeStoredMessageHeader(back), bytes);

    // Fields without NUL are taken whole; a short header is refused.
    std::string noNul = bytes;
    // The encoder keeps the last byte of a name for a NUL, but a file from elsewhere may fill all
    // 36. Reading must then end at the field and not run on into the next name.
    noNul.replace(0, 36, std::string(36, 'X'));
    noNul.replace(144, 20, std::string(20, 'Y'));
    ASSERT_TRUE(qv::DecodeStoredMessageHeader(noNul.data(), noNul.size(), back));
    EXPECT_EQ(std::string(36, 'X'), back.fromName);
    EXPECT_EQ(std::string(20, 'Y'), back.date);
    EXPECT_EQ("Sysop", back.toName);
    EXPECT_FALSE(qv::DecodeStoredMessageHeader(bytes.data(), 189, back));
}

TEST(StoredMessageHeader, MarkAsSentInPlace) {
    qvtest::TempDir dir;
    qv::StoredMessageHeader h;
    h.subject = "Test";
    qvtest::WriteFile(dir / "1.MSG", qv::EncodeStoredMessageHeader(h) + "text\r\0"s);
    // Opens for reading and writing without emptying the file; "wb" would lose the text behind the
    // header.
    FILE *f = std::fopen((dir / "1.MSG").c_str(), "r+b");
    ASSERT_NE(nullptr, f);
    qv::StoredMessageHeader read;
    ASSERT_TRUE(qv::ReadStoredMessageHeader(f, read));
    read.attribute |= qv::kAttrSent;
    // Goes back to the header, and also does what the C library demands between reading and
    // writing on one stream. Without it the header would not land on its old place.
    std::rewind(f);
    ASSERT_TRUE(qv::WriteStoredMessageHeader(f, read));
    // Closing writes out what stdio still buffers, so it has to come before the file is read back.
    std::fclose(f);
    std::string bytes = qvtest::ReadFile(dir / "1.MSG");
    EXPECT_EQ(196u, bytes.size());
    // The attribute is the second of the last three words, at 184 + 2. The 6 text bytes from 190
    // on must be unchanged.
    EXPECT_EQ(Le16(qv::kAttrSent), bytes.substr(186, 2));
    EXPECT_EQ("text\r\0"s, bytes.substr(190));
}

}  // namespace
