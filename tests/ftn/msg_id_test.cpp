// msg_id_test.cpp - MSGID/REPLY values, Message-IDs made from them, and
// their recognition on import.

#include "ftn/msg_id.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "support/test_support.h"

namespace {

// The three settings the mapping reads, under their keyword names.
struct IdSettings {
    // Empty unless a test fills it, so that just the built-in fidonet.org domain applies.
    std::vector<qv::FidoDomainEntry> FidoDomain;
    qv::FtnAddress FidoAddr{2, 292, 1, 0};
    bool StrictFidoMsgID = false;

    // Builds the options anew at each call, so a test may change a setting between two calls and
    // have the next one see it.
    operator qv::FidoIdOptions() const { return {FidoDomain, FidoAddr, StrictFidoMsgID}; }
};

IdSettings Config() { return {}; }

// The parser works on an info that is already filled: it overwrites what the value gives and
// leaves the other address parts alone. An identifier with "@" and no ":" goes to the text and
// leaves the whole address as it was.
TEST(MsgId, KludgeValueParse) {
    struct Case {
        const char *value;
        qv::FtnAddress start;
        qv::FtnAddress address;
        // Read as hexadecimal up to the first other character, which makes "2:292/854" without a
        // blank give 2. With no hexadecimal digit at the start, as in "zzz", the CRC-32 of the
        // serial part takes its place.
        uint32_t serial;
        const char *text;
    };
    // Point 9 makes it visible when a value without a point keeps the one set before.
    const qv::FtnAddress origin{2, 292, 854, 9};
    const Case cases[] = {
        {"2:292/854.3 1234abcd", origin, {2, 292, 854, 3}, 0x1234ABCD, ""},
        {"  2:292/854.3 1234abcd", origin, {2, 292, 854, 3}, 0x1234ABCD, ""},
        {"2:292/854 zzz", origin, {2, 292, 854, 9}, qv::Crc32("zzz"), ""},
        {"2:292/854", origin, {2, 292, 854, 9}, 2, ""},  // serial part is the whole value
        {"1:2/3.4 0", {}, {1, 2, 3, 4}, 0, ""},
        {"<abc@example.org> 0badcafe", origin, origin, 0x0BADCAFE, "<abc@example.org>"},
        {"abc@example.org 1", origin, origin, 1, "abc@example.org"},
        {"user@2:292/854 1", origin, {2, 292, 854, 9}, 1, ""},  // ":" makes it an address
        {"", origin, origin, qv::Crc32(""), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        qv::MsgIdInfo info;
        info.address = c.start;
        // Must be gone after a value that holds an address, or an old identifier would win over
        // the new address.
        info.text = "left over";
        qv::ParseMsgIdKludge(c.value, info);
        EXPECT_EQ(c.address, info.address);
        EXPECT_EQ(c.serial, info.serial);
        EXPECT_EQ(c.text, info.text);
    }
    qv::MsgIdInfo info;
    qv::ParseMsgIdKludge(std::string(200, 'a') + "@b 1", info);
    // The identifier has 202 characters, 200 letters and "@b", and is cut to 127.
    EXPECT_EQ(127u, info.text.size());
}

TEST(MsgId, RoundTripThroughTheInternet) {
    IdSettings c = Config();
    qv::MsgIdInfo info;
    qv::ParseMsgIdKludge("2:292/854.3 1234abcd", info);
    std::string id = qv::FormatMessageId(info.text, info.serial, info.address, c);
    // The serial changes from hexadecimal to decimal on the way out, 0x1234ABCD being 305441741,
    // and the address becomes host labels from point to zone.
    EXPECT_EQ("<305441741@p3.f854.n292.z2.fidonet.org>", id);

    // The recognition takes the identifier without its angle brackets.
    std::string bare = id.substr(1, id.size() - 2);
    qv::FidoIdForm form = qv::FidoIdFormOf(bare, c);
    ASSERT_TRUE(form.recognised);
    EXPECT_EQ((qv::FtnAddress{2, 292, 854, 3}), form.address);
    EXPECT_EQ(0x1234ABCDu, form.serial);
    // The serial comes back as eight upper-case digits, so the value is restored but not the
    // letter case of the original "1234abcd".
    EXPECT_EQ("\x01MSGID: 2:292/854.3 1234ABCD\r",
              qv::FormatImportIdKludge("MSGID", bare, form, c));
    EXPECT_EQ("\x01REPLY: 2:292/854.3 1234ABCD\r",
              qv::FormatImportIdKludge("REPLY", bare, form, c));

    // Point 0 has no "p" label; the upper-case form is recognised too.
    EXPECT_EQ("<7@f1.n2.z3.fidonet.org>", qv::FormatMessageId("", 7, {3, 2, 1, 0}, c));
    form = qv::FidoIdFormOf("7@F1.N2.Z3.FIDONET.ORG", c);
    ASSERT_TRUE(form.recognised);
    EXPECT_EQ((qv::FtnAddress{3, 2, 1, 0}), form.address);
}

// A stored text wins over serial and address; it gets the brackets it lacks and loses its line
// ends, so it stays one header line. Without a text the identifier is made from the serial and the
// domain of the zone.
TEST(MsgId, WriteMessageIdForms) {
    IdSettings c = Config();
    // Without "#" the host is used as it is and the node address does not appear; with "#" the
    // address labels go in front of it. Zone 8 is covered by neither entry and gets fidonet.org.
    qv::FidoDomainEntry plain{1, 6, "fido.example.com"};
    qv::FidoDomainEntry marked{7, 7, "#fidonet.example.net"};
    c.FidoDomain = {plain, marked};
    const struct {
        const char *text;
        uint32_t serial;
        qv::FtnAddress address;
        const char *expected;
    } cases[] = {
        {"abc@example.org", 5, {2, 292, 854, 3}, "<abc@example.org>\n"},
        {"<abc@example.org>", 5, {}, "<abc@example.org>\n"},
        {"<abc@example.org", 5, {}, "<abc@example.org>\n"},
        {"abc\r\nBcc: x@y", 5, {}, "<abcBcc: x@y>\n"},
        {"", 305441741, {2, 292, 854, 3}, "<305441741@fido.example.com>\n"},
        {"", 1, {7, 2, 3, 4}, "<1@p4.f3.n2.z7.fidonet.example.net>\n"},
        {"", 1, {8, 2, 3, 0}, "<1@f3.n2.z8.fidonet.org>\n"},
    };
    qvtest::TempDir dir;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.expected);
        // Opening with "wb" empties the file, so the rows can share one name.
        FILE *f = std::fopen((dir / "id").c_str(), "wb");
        ASSERT_TRUE(qv::WriteMessageId(f, k.text, k.serial, k.address, c));
        std::fclose(f);
        EXPECT_EQ(k.expected, qvtest::ReadFile(dir / "id"));
    }
}

// The reverse of writing an identifier: the local part must be a decimal number of at most 32 bits
// and the host must carry address labels below fidonet.org or a marked domain. The point label may
// be missing and then gives 0, the net label may not.
TEST(MsgId, GatewayIdRecognition) {
    IdSettings c = Config();
    c.FidoDomain = {{1, 6, "fido.example.com"}, {7, 7, "#fidonet.example.net"}};
    const struct {
        const char *id;
        bool recognised;
        qv::FtnAddress address;
        uint32_t serial;
    } cases[] = {
        {"123@p1.f2.n3.z4.fidonet.example.net", true, {4, 3, 2, 1}, 123},
        {"123@p1.f2.n3.z4.fidonet.org", true, {4, 3, 2, 1}, 123},
        {"4294967295@f2.n3.z4.fidonet.org", true, {4, 3, 2, 0}, 0xFFFFFFFF},
        {"4294967296@f2.n3.z4.fidonet.org", false, {}, 0},  // more than 32 bits
        {"123@f2.n3.z4.fido.example.com", false, {}, 0},    // a host without "#"
        {"abc@p1.f2.n3.z4.fidonet.org", false, {}, 0},      // local part not numeric
        {"12x@f2.n3.z4.fidonet.org", false, {}, 0},
        {"@f2.n3.z4.fidonet.org", false, {}, 0},
        {"123@f2.n3.z4.fidonet.org.evil.com", false, {}, 0},
        {"123@fidonet.org", false, {}, 0},        // no "." before the domain
        {"123@news.fidonet.org", false, {}, 0},   // no address labels
        {"123@f2.z4.fidonet.org", false, {}, 0},  // net missing
        {"123", false, {}, 0},
        {"", false, {}, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.id);
        // Neither value appears in a recognised row, so a successful call has to set both outputs.
        // For the other rows the outputs are left unchecked.
        qv::FtnAddress address{9, 9, 9, 9};
        uint32_t serial = 77;
        ASSERT_EQ(k.recognised, qv::GatewayIdToFido(k.id, c, address, serial));
        if (!k.recognised) continue;
        EXPECT_EQ(k.address, address);
        EXPECT_EQ(k.serial, serial);
    }
}

TEST(MsgId, ImportFormsOfForeignIdentifiers) {
    IdSettings c = Config();
    const std::string id = "abc.def@example.org";
    char crc[16];
    // A foreign identifier has no serial of its own; the CRC-32 of its text without brackets
    // stands in, as eight upper-case digits.
    std::snprintf(crc, sizeof crc, "%08lX", static_cast<unsigned long>(qv::Crc32(id)));
    qv::FidoIdForm form = qv::FidoIdFormOf(id, c);
    EXPECT_FALSE(form.recognised);
    EXPECT_EQ("\x01MSGID: <" + id + "> " + crc + "\r",
              qv::FormatImportIdKludge("MSGID", id, form, c));
    // In strict mode the kludge must hold a Fidonet address, so the configured 2:292/1.0 replaces
    // the foreign identifier and the CRC alone still tells messages apart.
    c.StrictFidoMsgID = true;
    EXPECT_EQ("\x01REPLY: 2:292/1.0 " + std::string(crc) + "\r",
              qv::FormatImportIdKludge("REPLY", id, form, c));
    // A line end inside the identifier never opens a new kludge line.
    c.StrictFidoMsgID = false;
    // The form is the unrecognised one from above, reused because the test looks just at the line
    // structure: the one CR left must be the closing one.
    std::string line = qv::FormatImportIdKludge("MSGID", "a\rb@c", form, c);
    EXPECT_EQ(1, std::count(line.begin(), line.end(), '\r'));
}

}  // namespace
