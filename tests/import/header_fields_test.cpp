// header_fields_test.cpp - the header lines the import reads: address
// lists, identifiers, dates, newsgroups, plain values and escapes.

#include "import/header_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/limits.h"
#include "frame/frame_limits.h"

namespace {

using qv::FurtherRecipient;
using qv::ImportMessage;
using qv::RecipientKind;

// Feeds header lines through ApplyHeaderLine one after another and checks the ImportMessage they
// fill. Each Apply call starts from a freshly reset message and shares one HeaderScratch among its
// lines, so the lines of one call act together in the given order, while separate calls share
// nothing. Single lines test how one header is parsed; groups of lines test how headers add to or
// override one another. The default area is comp.lang.c, which the newsgroup test expects to be
// missing from the cross-post list.
ImportMessage Apply(const std::vector<std::string> &lines, const char *area = "comp.lang.c") {
    ImportMessage fields;
    fields.Reset();
    qv::HeaderScratch scratch;
    for (const auto &line : lines) qv::ApplyHeaderLine(line, area, fields, scratch);
    return fields;
}

TEST(HeaderFields, SenderForms) {
    struct Row {
        const char *line;
        const char *address;
        const char *name;
    } rows[] = {
        {"From: \"Other, Ann\" <ann@example.org>", "ann@example.org", "Other, Ann"},
        {"From: ann@example.org (Ann Other)", "ann@example.org", "Ann Other"},
        {"From: ann@example.org", "ann@example.org", ""},
        {"From: Ann Other <ann@example.org>", "ann@example.org", "Ann Other"},
        {"from: <ann@example.org>", "ann@example.org", ""},
        {"From: 'Ann' <'ann@example.org'>", "ann@example.org", "Ann"},
        {"From: Ann Other", "", "Ann Other"},
        {"From: Ann\\ Other@example.org", "Ann Other@example.org", ""},
        {"From: (Ann \\(the\\) Other) ann@example.org", "ann@example.org", "Ann (the) Other"},
        {"From: a@b, c@d", "a@b", ""},
        {"From: \"unbalanced <ann@example.org>", "ann@example.org", "\"unbalanced"},
        {"From: ((( <<< a@b", "a@b", ""},
        {"From: x@", "x@", ""},
        {"From:", "", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.line);
        ImportMessage f = Apply({row.line});
        EXPECT_EQ(row.address, f.senderAddress);
        EXPECT_EQ(row.name, f.senderName);
    }
}

TEST(HeaderFields, RecipientLists) {
    // The first To address fills the main recipient; what follows, in header order, becomes a
    // further recipient with the kind of its header. "nobody" has no "@" and gets no entry, so
    // four entries remain.
    ImportMessage f = Apply({"To: Ann <ann@example.org>, bob@example.org (Bob)",
                             "Cc: \"Carl, C.\" <carl@example.org>, nobody, dan@example.org",
                             "Bcc: eve@example.org", "Reply-To: list@example.org (The List)"});
    EXPECT_EQ("ann@example.org", f.recipientAddress);
    EXPECT_EQ("Ann", f.recipientName);
    EXPECT_EQ("list@example.org", f.replyAddress);
    EXPECT_EQ("The List", f.replyName);
    struct Want {
        RecipientKind kind;
        const char *address, *name;
    } want[] = {
        {RecipientKind::To, "bob@example.org", "Bob"},
        {RecipientKind::Cc, "carl@example.org", "Carl, C."},
        {RecipientKind::Cc, "dan@example.org", ""},
        {RecipientKind::Bcc, "eve@example.org", ""},
    };
    // This must be an ASSERT: the loop runs to the size of the parsed list and indexes want with
    // it, so a longer list would read past the end of the table.
    ASSERT_EQ(std::size(want), f.furtherRecipients.size());
    for (size_t i = 0; i < f.furtherRecipients.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(want[i].kind, f.furtherRecipients[i].kind);
        EXPECT_EQ(want[i].address, f.furtherRecipients[i].address);
        EXPECT_EQ(want[i].name, f.furtherRecipients[i].name);
    }

    // Thousands of recipients: only the first 1024 further ones are kept.
    std::string many = "Cc: ";
    // The list ends in ", ", so its last element is empty and must not count as a recipient.
    for (int i = 0; i < 3000; i++) many += "u" + std::to_string(i) + "@example.org, ";
    f = Apply({"To: first@example.org, second@example.org", many});
    ASSERT_EQ(qv::kMaxImportRecipients, f.furtherRecipients.size());
    EXPECT_EQ("second@example.org", f.furtherRecipients[0].address);
    EXPECT_EQ("u1022@example.org", f.furtherRecipients.back().address);

    // X-Comment-To names the recipient only while no name is known.
    EXPECT_EQ("Ann", Apply({"X-Comment-To:  Ann "}).recipientName);
    EXPECT_EQ("Bob", Apply({"To: Bob <b@x>", "X-Comment-To: Ann"}).recipientName);
    // A bare address gives no name, so the place is still free for X-Comment-To.
    EXPECT_EQ("Ann", Apply({"To: b@x", "X-Comment-To: Ann"}).recipientName);
}

// An identifier counts only inside angle brackets and with an "@"; comments and quoted text are
// passed over. Message-ID takes the first one on the line, References the last. In-Reply-To wins
// over References whichever of the two comes first.
TEST(HeaderFields, Identifiers) {
    struct Row {
        std::vector<std::string> lines;
        const char *messageId;
        const char *replyId;
    } rows[] = {
        {{"Message-ID: <123@p1.f2.n3.z4.fidonet.org>"}, "123@p1.f2.n3.z4.fidonet.org", ""},
        {{"Message-Id: junk <a@b> <c@d>"}, "a@b", ""},
        {{"Message-ID: no at sign"}, "", ""},
        {{"References: <one@x> <two@y>"}, "", "two@y"},
        {{"References: <one@x> <two@y>", "In-Reply-To: <three@z>"}, "", "three@z"},
        {{"In-Reply-To: <three@z>", "References: <one@x> <two@y>"}, "", "three@z"},
        {{"In-Reply-To: (comment) \"quoted@ignored\" <id@z>"}, "", "id@z"},
        {{"Message-ID: <a\\ b@c>"}, "a b@c", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.lines[0]);
        ImportMessage f = Apply(row.lines);
        EXPECT_EQ(row.messageId, f.messageId);
        EXPECT_EQ(row.replyId, f.replyId);
    }
}

// Each part is judged on its own. In the row with day 99, the month June and the zone "x" are
// still taken, while day, year and time stay at the preset 1 Jan 1970 00:00:00. Two-digit years
// fall into either century: 99 gives 1999, 05 gives 2005 and 69 gives 2069, while 100 stands as
// written. The zone is everything after the time, comment included.
TEST(HeaderFields, Dates) {
    struct Row {
        const char *line;
        int day, month, year, hour, minute, second;
        const char *zone;
    } rows[] = {
        {"Date: 5 Jun 99 23:59", 5, 6, 1999, 23, 59, 0, ""},
        {"Date: Mon, 05 Jun 2000 09:03:07 +0200", 5, 6, 2000, 9, 3, 7, "+0200"},
        {"Date: Wednesday, 16 dec 2026 10:00:00 GMT (UTC)", 16, 12, 2026, 10, 0, 0, "GMT (UTC)"},
        {"Date: 1 Jan 05 1:2", 1, 1, 2005, 1, 2, 0, ""},
        {"Date: 7 Foo 1998", 7, 1, 1998, 0, 0, 0, ""},
        {"Date: 31 Dec 69", 31, 12, 2069, 0, 0, 0, ""},
        {"Date: 12 Mar 100", 12, 3, 100, 0, 0, 0, ""},
        {"Date: 3", 3, 1, 1970, 0, 0, 0, ""},
        {"Date:", 1, 1, 1970, 0, 0, 0, ""},
        {"Date: garbage", 1, 1, 1970, 0, 0, 0, ""},
        // Out of range: the part keeps its preset, nothing overflows.
        {"Date: 99 Jun 99999999999 99:99:99 x", 1, 6, 1970, 0, 0, 0, "x"},
        {"Date: 0 Jun 2001 24:00", 1, 6, 2001, 0, 0, 0, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.line);
        qv::ImportDate d = Apply({row.line}).date;
        EXPECT_EQ(row.day, d.day);
        EXPECT_EQ(row.month, d.month);
        EXPECT_EQ(row.year, d.year);
        EXPECT_EQ(row.hour, d.hour);
        EXPECT_EQ(row.minute, d.minute);
        EXPECT_EQ(row.second, d.second);
        EXPECT_EQ(row.zone, d.zone);
    }
    // A message without a Date header keeps the preset.
    qv::ImportDate none = Apply({"Subject: x"}).date;
    EXPECT_EQ(1, none.day);
    EXPECT_EQ(1, none.month);
    EXPECT_EQ(1970, none.year);
}

TEST(HeaderFields, PlainValuesAndGroups) {
    ImportMessage f = Apply({"Subject:  \t Re: a \\ test ", "Organization: Org", "Sender: s@x",
                             "X-From: xf", "X-MailPassword: " + std::string(100, 'p'),
                             "Newsgroups: comp.lang.c, COMP.OS.LINUX ,, alt.test,Comp.Lang.C"});
    EXPECT_EQ("Re: a \\ test", f.subject);  // no escapes in plain values
    EXPECT_EQ("Org", f.organization);
    EXPECT_EQ("s@x", f.sender);
    EXPECT_EQ("xf", f.xFrom);
    EXPECT_EQ(qv::kMaxShortText, f.mailPassword.size());
    // comp.lang.c is the area itself and is left out in either case of its letters. Empty elements
    // vanish, blanks around names are trimmed, and the spelling of the remaining names is kept.
    EXPECT_EQ((std::vector<std::string>{"COMP.OS.LINUX", "alt.test"}), f.crossPosted);

    EXPECT_EQ(qv::kMaxText, Apply({"Subject: " + std::string(500, 's')}).subject.size());
    EXPECT_EQ(qv::kMaxText,
              Apply({"From: " + std::string(500, 'a') + "@b (" + std::string(500, 'n') + ")"})
                  .senderAddress.size());
    // A byte 0xFF in the message ends up as a blank.
    EXPECT_EQ("a b", Apply({"Subject: a\xff"
                            "b"})
                         .subject);
    // Header names are not found in the middle of other names.
    ImportMessage other = Apply({"X-To: a@b", "Resent-From: c@d", "Subjects: no"});
    // Both directions are covered: "X-To" and "Resent-From" end in a known name, "Subjects" begins
    // with one.
    EXPECT_TRUE(other.recipientAddress.empty());
    EXPECT_TRUE(other.senderAddress.empty());
    EXPECT_TRUE(other.subject.empty());
}

}  // namespace
