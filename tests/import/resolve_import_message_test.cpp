// resolve_import_message_test.cpp - addresses, names, areas and identifiers
// decided between the two import passes.

#include "import/resolve_import_message.h"

#include <gtest/gtest.h>

#include <string>

#include "import/write_import_message.h"

namespace {

using qv::ImportKind;
using qv::ImportMessage;

// One object for the whole test program, built on first use. Resolve replaces its config each
// time, but anything else in it carries over from one test to the next.
qv::GatewayRun &Run() {
    static qv::GatewayRun run;
    return run;
}

// The order of the AddrMap entries matters: the first is the destination when nothing matches. The
// second can be found by its address, the third has none and can be found only by its name.
qv::GatewayConfig BaseConfig() {
    qv::GatewayConfig c;
    // Also the origin of a message whose sender may not use a route, as RouteAndPassword checks.
    c.FidoAddr = {2, 292, 1, 0};
    c.AddrMap.push_back({{2, 292, 100, 0}, "uucp@example.net", "", "Sysop"});
    c.AddrMap.push_back({{2, 292, 200, 0}, "ann@example.net", "", "Ann Other"});
    c.AddrMap.push_back({{2, 292, 300, 5}, "", "", "Point Five"});
    return c;
}

// A mail with complete sender data. The recipient name is empty by default, so that the resolution
// has to supply one.
ImportMessage Mail(const char *to, const char *toName = "") {
    ImportMessage m;
    m.kind = ImportKind::Mail;
    m.senderAddress = "bob@example.org";
    m.senderName = "Bob";
    m.recipientAddress = to;
    m.recipientName = toName;
    m.subject = "Subject";
    return m;
}

// Everything one resolution writes to. A new one per message keeps counters and matches from
// adding up across rows.
struct Resolved {
    ImportMessage msg;
    qv::ImportWork work;
    qv::ImportCounters counters;
};

// Changes r in place. Without hooks from the caller, default ones are used, which live until the
// call returns.
void Resolve(const qv::GatewayConfig &config, Resolved &r, qv::ImportListHooks *lists = nullptr) {
    Run().config = config;
    qv::ImportListHooks none;
    qv::ResolveImportMessage(Run(), r.work, r.msg, lists ? *lists : none, r.counters);
}

TEST(ResolveImportMessage, NameDefaults) {
    ImportMessage m;
    qv::ApplyNameDefaults(m);
    EXPECT_EQ("anonymous", m.senderAddress);
    EXPECT_EQ("anonymous", m.senderName);
    EXPECT_EQ("unknown", m.recipientAddress);
    EXPECT_EQ("unknown", m.recipientName);
    EXPECT_EQ("anonymous", m.replyAddress);
    m = Mail("x@y");
    // With only one half missing, the other half fills in: the sender address becomes "Bob" and
    // the recipient name "x@y". The fixed words are for the case that both are empty.
    m.senderAddress.clear();
    qv::ApplyNameDefaults(m);
    EXPECT_EQ("Bob", m.senderAddress);
    EXPECT_EQ("x@y", m.recipientName);
}

// Addresses and names are compared without regard to letter case. A name that the message brings
// is kept in its own spelling, so "point five" is not changed to that of the entry.
TEST(ResolveImportMessage, DestinationByAddrMap) {
    struct Row {
        const char *what;
        ImportMessage msg;
        qv::FtnAddress dest;
        const char *toName;
    } rows[] = {
        {"address match, name from the entry", Mail("ANN@example.net"), {2, 292, 200, 0},
         "Ann Other"},
        {"address match keeps a real name", Mail("ann@example.net", "Annie"), {2, 292, 200, 0},
         "Annie"},
        {"name match", Mail("someone@example.org", "point five"), {2, 292, 300, 5},
         "point five"},
        {"no match: first entry", Mail("nobody@example.org"), {2, 292, 100, 0},
         "nobody@example.org"},
    };
    for (auto &row : rows) {
        SCOPED_TRACE(row.what);
        Resolved r;
        r.msg = row.msg;
        Resolve(BaseConfig(), r);
        EXPECT_EQ(row.dest, r.msg.destination);
        EXPECT_EQ(row.toName, r.msg.recipientName);
        EXPECT_EQ("NETMAIL", r.msg.targetArea);
    }
    // A further recipient's address matches too.
    Resolved r;
    // The main recipient matches no entry and would give node 100, so node 200 can only come from
    // the Cc.
    r.msg = Mail("nobody@example.org");
    r.msg.furtherRecipients.push_back({qv::RecipientKind::Cc, "ann@example.net", ""});
    Resolve(BaseConfig(), r);
    EXPECT_EQ((qv::FtnAddress{2, 292, 200, 0}), r.msg.destination);
}

// The sender address is compared without regard to case, the password exactly. A wrong or missing
// password still leaves the sender marked as routed, but the message does not get the node's
// address as its origin.
TEST(ResolveImportMessage, RouteAndPassword) {
    qv::GatewayConfig c = BaseConfig();
    c.Route.push_back({{2, 292, 7, 3}, "node@example.org", "secret", ""});
    struct Row {
        const char *password;
        bool wrong;
        qv::FtnAddress origin;
    } rows[] = {
        {"secret", false, {2, 292, 7, 3}},
        {"Secret", true, {2, 292, 1, 0}},
        {"", true, {2, 292, 1, 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.password);
        Resolved r;
        r.msg = Mail("uucp@example.net");
        r.msg.senderAddress = "Node@Example.org";
        r.msg.mailPassword = row.password;
        // The first pass's early answer agrees with the resolution.
        EXPECT_EQ(row.wrong, qv::FailsRoutePassword(c, r.msg));
        // Comes after the early check, so that the check sees the message as it was before the
        // resolution changed it.
        Resolve(c, r);
        EXPECT_TRUE(r.msg.routedSender);
        EXPECT_EQ(row.wrong, r.msg.wrongRoutePassword);
        EXPECT_EQ(row.origin, r.msg.origin);
        if (row.wrong) {
            // Needs the routeNode that Resolve has stored in work. The address {2, 292, 7, 3} is
            // written as zone:net/node.point, which gives 2:292/7.3.
            std::string info = qv::FormatInfoBlock(c, r.msg, ImportKind::Mail, true,
                                                   r.work.routeNode, "", false);
            EXPECT_EQ("*** Incorrect Quorvale Route-password for node 2:292/7.3 ***\r\r", info);
        }
    }
}

TEST(ResolveImportMessage, MailingListsAndIgnoredText) {
    qv::GatewayConfig c = BaseConfig();
    // The entry matches through "lists.org" in the sender address or through its own address among
    // the recipients. The area name is converted to upper case. The "[linux]" tag is cut from the
    // subject only in the row matched by sender, and the blank after it stays, giving " News".
    c.MailingList.push_back({"Linux.List", "l@lists.org", "", "lists.org", "-- unsub", "[linux]"});
    // A leading '*' demands that the whole field equals the text, so "daemon" is ignored and
    // "daemon2" is not. The others may stand anywhere in a field. Letter case does not count in
    // either form.
    c.IgnoreMessageText = {"*Daemon", "autoreply", "cc-only@"};
    struct Row {
        const char *what;
        const char *from, *subject, *cc;
        bool list, ignored;
        const char *area, *subjectAfter;
    } rows[] = {
        {"list by sender", "x@lists.org", "[linux] News", "", true, false, "LINUX.LIST", " News"},
        {"list by further recipient", "x@a.org", "[linux] News", "l@lists.org", true, false,
         "LINUX.LIST", "[linux] News"},
        {"whole field", "daemon", "Hi", "", false, true, "NETMAIL", "Hi"},
        {"whole field needs the whole text", "daemon2", "Hi", "", false, false, "NETMAIL", "Hi"},
        {"text in a field", "x@a.org", "Your AutoReply", "", false, true, "NETMAIL",
         "Your AutoReply"},
        {"further recipients", "x@a.org", "Hi", "cc-only@a.org", false, true, "NETMAIL", "Hi"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        Resolved r;
        r.msg = Mail("uucp@example.net");
        r.msg.senderAddress = row.from;
        // Cleared so that only the address, subject and Cc of the row can decide the outcome.
        r.msg.senderName.clear();
        r.msg.subject = row.subject;
        // An empty cc stands for no further recipient, not for one with an empty address.
        if (*row.cc) r.msg.furtherRecipients.push_back({qv::RecipientKind::Cc, row.cc, ""});
        Resolve(c, r);
        EXPECT_EQ(row.list, r.work.mailingListMatched);
        // A match turns the mail into a list message and brings along the truncate text of the
        // entry, which stays empty otherwise.
        EXPECT_EQ(row.list ? ImportKind::List : ImportKind::Mail, r.msg.kind);
        EXPECT_EQ(row.list ? "-- unsub" : "", r.msg.truncateText);
        EXPECT_EQ(row.ignored, r.msg.ignoredText);
        EXPECT_EQ(row.area, r.msg.targetArea);
        EXPECT_EQ(row.subjectAfter, r.msg.subject);
    }
}

TEST(ResolveImportMessage, ListAddressCommands) {
    struct OneList : qv::ImportListHooks {
        // Index 0 is a valid list and -1 means none, so the result must not be tested as true or
        // false.
        int ListForAddress(std::string_view address) override {
            return address == "list@gate.org" ? 0 : -1;
        }
        // In lower case on purpose: the expected "GATE.LIST" shows that the resolution converts
        // it.
        std::string ListArea(int) override { return "gate.list"; }
    } lists;
    // A command is recognised at the start of the subject in any letter case, and more text may
    // follow it. The last row has no command, yet it must reach the list area like the others.
    struct Row {
        const char *subject;
        qv::ListCommand command;
    } rows[] = {
        {"Subscribe me", qv::ListCommand::Subscribe},
        {"UNSUBSCRIBE", qv::ListCommand::Unsubscribe},
        {"changepass x", qv::ListCommand::ChangePass},
        {"Hello list", qv::ListCommand::None},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.subject);
        Resolved r;
        r.msg = Mail("list@gate.org");
        r.msg.subject = row.subject;
        Resolve(BaseConfig(), r, &lists);
        EXPECT_EQ(row.command, r.msg.listCommand);
        EXPECT_TRUE(r.work.toListAddress);
        EXPECT_EQ(ImportKind::List, r.msg.kind);
        EXPECT_EQ("GATE.LIST", r.msg.targetArea);
        // List messages go to an area and not to a person, so the name is the general one.
        EXPECT_EQ("All", r.msg.recipientName);
    }
}

// Group names are matched without regard to case, and a group without an entry becomes its own
// name in upper case. The article is addressed to the quoted name, to the quoted address if there
// is no name, and to "All" if there is neither.
TEST(ResolveImportMessage, NewsAreasAndQuoteAddressing) {
    qv::GatewayConfig c = BaseConfig();
    c.AreaMap.push_back({"OS.AREA", "comp.os", qv::MapDirection::Both});
    // An entry for export only still supplies the area name, but an article arriving through it is
    // marked as junk.
    c.AreaMap.push_back({"OUT.ONLY", "alt.out", qv::MapDirection::Export});
    struct Row {
        const char *group, *quoteName, *quoteAddress;
        const char *area, *toName;
        qv::JunkReason junk;
    } rows[] = {
        {"comp.lang.c", "", "", "COMP.LANG.C", "All", qv::JunkReason::None},
        {"Comp.OS", "Ann Other", "", "OS.AREA", "Ann Other", qv::JunkReason::None},
        {"comp.os", "", "ann@x.org", "OS.AREA", "ann@x.org", qv::JunkReason::None},
        {"alt.out", "", "", "OUT.ONLY", "All", qv::JunkReason::ImportExport},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.group);
        Resolved r;
        r.msg.kind = ImportKind::News;
        r.msg.senderAddress = "carl@example.org";
        r.msg.newsgroup = row.group;
        r.msg.quoteName = row.quoteName;
        r.msg.quoteAddress = row.quoteAddress;
        Resolve(c, r);
        EXPECT_EQ(row.area, r.msg.targetArea);
        EXPECT_EQ(row.toName, r.msg.recipientName);
        EXPECT_EQ(row.junk, r.msg.junkReason);
        // News has no recipient address to look up, so the first AddrMap entry is used in each
        // row.
        EXPECT_EQ((qv::FtnAddress{2, 292, 100, 0}), r.msg.destination);
    }
}

TEST(ResolveImportMessage, FidonetDomainsAndIdentifiers) {
    qv::GatewayConfig c = BaseConfig();
    c.FidoDomain.push_back({1, 6, "#fido.example"});
    c.TransFidoOrg = true;
    Resolved r;
    r.msg.kind = ImportKind::News;
    // The host part is read from its labels: p5 is the point, f300 the node, n292 the net and z2
    // the zone, which gives {2, 292, 300, 5}. The dot in "Ann.Other" becomes a blank. Name and
    // address hold the same text here, and the name is cleaned as well.
    r.msg.senderAddress = r.msg.senderName = "Ann.Other@p5.f300.n292.z2.fido.example";
    r.msg.messageId = "123@p1.f2.n3.z4.fido.example";
    // The host part is the address of the third AddrMap entry, so the reply is addressed to "Point
    // Five" and counted as personal.
    r.msg.replyId = "77@p5.f300.n292.z2.fido.example";
    r.msg.newsgroup = "comp.os";
    Resolve(c, r);
    EXPECT_EQ("Ann Other", r.msg.replyName);
    EXPECT_EQ("Ann Other", r.msg.senderName);
    EXPECT_EQ((qv::FtnAddress{2, 292, 300, 5}), r.msg.origin);
    EXPECT_TRUE(r.msg.fidoMessageId.recognised);
    EXPECT_EQ((qv::FtnAddress{4, 3, 2, 1}), r.msg.fidoMessageId.address);
    // The digits before the '@' of the message identifier, read as a number.
    EXPECT_EQ(123u, r.msg.fidoMessageId.serial);
    // A reply to a message of a personal AddrMap entry is addressed to it.
    EXPECT_EQ("Point Five", r.msg.recipientName);
    EXPECT_EQ(1, r.counters.personal);

    // Mail to a Fidonet domain address: name and destination from it.
    Resolved m;
    // Without a p label the point is 0. No AddrMap entry has this address, so the destination is
    // taken from the address itself and not from the first entry.
    m.msg = Mail("Jim.Smith@f7.n292.z2.fido.example");
    Resolve(c, m);
    EXPECT_EQ("Jim Smith", m.msg.recipientName);
    EXPECT_EQ((qv::FtnAddress{2, 292, 7, 0}), m.msg.destination);
}

// The first entry names the same charset but is for export only, so it has to be passed over. The
// second matches in spite of its letter case, and the '#' in its name is written as a blank.
TEST(ResolveImportMessage, Charset) {
    qv::GatewayConfig c = BaseConfig();
    c.CharSetMap.push_back({"CP437", "iso-8859-1", qv::MapDirection::Export});
    c.CharSetMap.push_back({"LATIN-1#2", "ISO-8859-1", qv::MapDirection::Both});
    ImportMessage m;
    m.charset = "iso-8859-1";
    qv::ResolveCharset(c, m);
    EXPECT_EQ("LATIN-1 2", m.fidoCharset);
    // The result of the first call is still in m, so the empty string below proves that it is
    // reset.
    m.charset.clear();
    qv::ResolveCharset(c, m);
    EXPECT_EQ("", m.fidoCharset);
}

// At most three cross-posted groups share a line, so the fourth starts a new one. Further
// recipients are listed as To, Copy and BCopy in that order, although the list below begins with
// the Bcc.
TEST(FormatInfoBlock, Lines) {
    qv::GatewayConfig c = BaseConfig();
    // With 0 the From and To lines show names, with 1 the addresses, and with 2 neither line
    // appears.
    c.HeaderInfoLines = 0;
    ImportMessage m = Mail("uucp@example.net", "Sysop");
    m.crossPosted = {"a", "b", "c", "d"};
    m.furtherRecipients = {{qv::RecipientKind::Bcc, "e@x", ""},
                           {qv::RecipientKind::To, "t@x", "Tee"},
                           {qv::RecipientKind::Cc, "c@x", ""}};
    EXPECT_EQ(
        "XPost: a, b, c\rXPost: d\rFrom: Bob\rTo: Sysop\rTo: t@x (Tee)\rCopy: c@x\rBCopy: e@x\r\r",
        qv::FormatInfoBlock(c, m, ImportKind::Mail, false, {}, "", false));
    // News: no To line; the body naming its sender: no From line.
    m.crossPosted.clear();
    // Emptied like the groups above, or their lines would turn up in all the results below.
    m.furtherRecipients.clear();
    EXPECT_EQ("From: Bob\r\r", qv::FormatInfoBlock(c, m, ImportKind::News, false, {}, "", false));
    EXPECT_EQ("", qv::FormatInfoBlock(c, m, ImportKind::News, true, {}, "", false));
    c.HeaderInfoLines = 1;
    EXPECT_EQ("From: bob@example.org\rTo: uucp@example.net\r\r",
              qv::FormatInfoBlock(c, m, ImportKind::Mail, false, {}, "", false));
    // A file attach whose subject lists the files keeps the real subject.
    c.HeaderInfoLines = 2;
    // The subject is not among the attached files, so it would be lost if it were not written into
    // the text.
    EXPECT_EQ("Subject: Subject\r\r",
              qv::FormatInfoBlock(c, m, ImportKind::Mail, false, {}, "a.zip", true));
    // Only the last part of each path is compared, for either kind of slash and in any letter
    // case: "C:\dir\a.zip" and "/in/A.ZIP" both come down to a.zip. Such a subject says nothing
    // new and gets no line.
    m.subject = "C:\\dir\\a.zip";
    EXPECT_EQ("", qv::FormatInfoBlock(c, m, ImportKind::Mail, false, {}, "/in/A.ZIP", true));
}

}  // namespace
