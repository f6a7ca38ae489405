// junk_test.cpp - junk patterns, the category filter, the own organisation
// and the junk actions.

#include <gtest/gtest.h>

#include "import/junk_patterns.h"
#include "import/message_head.h"
#include "import/own_org_junk.h"

namespace {

using qv::JunkActionKind;
using qv::JunkCategoryKind;
using qv::JunkDispatch;
using qv::JunkReason;

// Checks junk detection from the single pattern up to its effect on a whole message. Address
// matching, text search, the category filter and the body scan are called directly. The
// JunkCheckTest cases then pass messages built by Mail and News to CheckOwnOrgAndJunk and look at
// the returned dispatch, the reason, target area and recipient left in the message, and the junk
// counter. Settings, list flag and counter live in the fixture and carry over from one Check to
// the next within a test, so the order of calls matters there.
TEST(JunkPatterns, MatchAddressPattern) {
    struct Row {
        const char *pattern, *address;
        bool match;
    };
    // The parts before and after the "@" are matched separately and without regard to case, and
    // "*" is a wildcard only at the start or end of a part. In "*@*.example" the fixed part
    // ".example" has 8 characters and the domain "example" only 7, so it can't fit. "*" alone
    // fails on "x@y" because the pattern has no "@".
    const Row rows[] = {
        {"*@spam.example", "anyone@spam.example", true},
        {"*@spam.example", "Anyone@SPAM.Example", true},
        {"*@spam.example", "anyone@spam.example.org", false},
        {"joe*@*", "joe@anywhere.example", true},
        {"joe*@*", "Joey@x", true},
        {"joe*@*", "ajoe@x", false},
        {"*@*.example", "a@mail.example", true},
        {"*@*.example", "a@example", false},  // fixed part longer than the domain
        {"bob@host", "BOB@HOST", true},
        {"bob@host", "bob@host2", false},
        {"bo*b@host", "bo*b@host", true},  // "*" in the middle is an ordinary character
        {"bo*b@host", "boab@host", false},
        {"spammer", "spammer@host", false},  // no "@" never matches an address with one
        {"spammer@host", "spammer", false},
        {"spam*", "spammer", true},
        {"*", "x", true},
        {"*@*", "x@y", true},
        {"*", "x@y", false},
        {"", "", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + " ~ " + row.address);
        EXPECT_EQ(row.match, qv::MatchAddressPattern(row.pattern, row.address));
    }
}

// The pattern comes first, the searched text second. An empty pattern is found nowhere, so an
// empty entry doesn't turn every message into junk.
TEST(JunkPatterns, ContainsText) {
    EXPECT_TRUE(qv::ContainsText("VIAGRA", "buy cheap viagra now"));
    EXPECT_TRUE(qv::ContainsText("now", "now"));
    EXPECT_FALSE(qv::ContainsText("", "text"));
    EXPECT_FALSE(qv::ContainsText("longer text", "text"));
    EXPECT_FALSE(qv::ContainsText("x", ""));
}

// The second argument of JunkEntryApplies is true for news. An entry of category None applies to
// neither kind, which switches it off.
TEST(JunkPatterns, CategoryFilter) {
    struct Row {
        JunkCategoryKind category;
        bool mail, news;
    };
    const Row rows[] = {
        {JunkCategoryKind::Email, true, false},
        {JunkCategoryKind::News, false, true},
        {JunkCategoryKind::All, true, true},
        {JunkCategoryKind::None, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(static_cast<int>(row.category));
        EXPECT_EQ(row.mail, qv::JunkEntryApplies(row.category, false));
        EXPECT_EQ(row.news, qv::JunkEntryApplies(row.category, true));
    }
}

TEST(JunkPatterns, BodyScanUsesEmailAndAllEntries) {
    qv::GatewayConfig config;
    config.JunkStr = {{JunkCategoryKind::News, "newsonly"},
                      {JunkCategoryKind::None, "nowhere"},
                      {JunkCategoryKind::Email, "make money"},
                      {JunkCategoryKind::All, "casino"}};
    EXPECT_TRUE(qv::ScanBodyForJunk(config, "You can MAKE MONEY fast"));
    EXPECT_TRUE(qv::ScanBodyForJunk(config, "online Casino"));
    // The text does contain the pattern, so only the entry's category can make this false. The
    // same holds for the None entry below.
    EXPECT_FALSE(qv::ScanBodyForJunk(config, "newsonly text"));
    EXPECT_FALSE(qv::ScanBodyForJunk(config, "nowhere text"));
    EXPECT_FALSE(qv::ScanBodyForJunk(config, ""));
}

// Google Test builds a new fixture object for each TEST_F, so settings, list flag and counter
// start afresh in every test, but not in every row of a table.
class JunkCheckTest : public ::testing::Test {
  protected:
    // Sender and reply address differ from the recipient, so the from=to test stays silent until a
    // row replaces the reply address.
    qv::ImportMessage Mail() {
        qv::ImportMessage m;
        m.senderAddress = "ann@home.example";
        m.replyAddress = "ann@home.example";
        m.recipientAddress = "bob@gate.example";
        m.subject = "Hello";
        m.newsgroup = "Email";
        m.targetArea = "NETMAIL";
        m.recipientName = "Bob Smith";
        return m;
    }
    qv::ImportMessage News() {
        qv::ImportMessage m = Mail();
        m.newsgroup = "comp.lang.c";
        m.crossPosted = {"alt.test", "misc.misc"};
        m.targetArea = "COMP.LANG.C";
        return m;
    }
    // The list flag and the counter are the fixture's own members; CheckOwnOrgAndJunk changes them
    // in place, and the tests read the result there.
    JunkDispatch Check(bool news, qv::ImportMessage &m) {
        return qv::CheckOwnOrgAndJunk(config, news, m, listMatched, junk);
    }
    qv::GatewayConfig config;
    bool listMatched = false;
    long junk = 0;
};

TEST_F(JunkCheckTest, HeaderTestsAndReasons) {
    using E = std::vector<qv::JunkEntry>;
    using R = JunkReason;
    struct Row {
        const char *what;
        E from, subj, group, str;
        bool fromTo;
        bool news;
        std::string reply;
        JunkReason reason;
    };
    // JunkStr entries are also searched for in the subject, but such a hit is reported as Body,
    // not Subject. In the last row both the sender and the subject match, and From wins because it
    // is tested first.
    const Row rows[] = {
        {"from domain",
         E{{JunkCategoryKind::All, "*@HOME.example"}},
         {},
         {},
         {},
         false,
         false,
         "",
         R::From},
        {"from by reply",
         E{{JunkCategoryKind::All, "x@y"}},
         {},
         {},
         {},
         false,
         false,
         "x@y",
         R::From},
        {"from news-only entry on mail",
         E{{JunkCategoryKind::News, "*@*"}},
         {},
         {},
         {},
         false,
         false,
         "",
         R::None},
        {"subject", {}, E{{JunkCategoryKind::All, "hell"}}, {}, {}, false, false, "", R::Subject},
        {"subject News entry on mail",
         {},
         E{{JunkCategoryKind::News, "hell"}},
         {},
         {},
         false,
         false,
         "",
         R::None},
        {"subject News entry on news",
         {},
         E{{JunkCategoryKind::News, "hell"}},
         {},
         {},
         false,
         true,
         "",
         R::Subject},
        {"subject None entry",
         {},
         E{{JunkCategoryKind::None, "hell"}},
         {},
         {},
         false,
         true,
         "",
         R::None},
        {"group own",
         {},
         {},
         E{{JunkCategoryKind::All, "COMP.lang.c"}},
         {},
         false,
         true,
         "",
         R::Group},
        {"group cross-posted",
         {},
         {},
         E{{JunkCategoryKind::All, "misc.misc"}},
         {},
         false,
         true,
         "",
         R::Group},
        {"JunkStr in subject is body",
         {},
         {},
         {},
         E{{JunkCategoryKind::All, "ELLO"}},
         false,
         false,
         "",
         R::Body},
        {"JunkStr in news subject",
         {},
         {},
         {},
         E{{JunkCategoryKind::All, "ello"}},
         false,
         true,
         "",
         R::Body},
        {"from=to by reply", {}, {}, {}, {}, true, false, "BOB@gate.example", R::FromEqualsTo},
        {"from=to never news", {}, {}, {}, {}, true, true, "bob@gate.example", R::None},
        {"from=to off", {}, {}, {}, {}, false, false, "bob@gate.example", R::None},
        {"first test wins",
         E{{JunkCategoryKind::All, "ann@*"}},
         E{{JunkCategoryKind::All, "Hello"}},
         {},
         {},
         false,
         false,
         "",
         R::From},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // All lists are overwritten for each row, so no entry of an earlier row can cause a hit in
        // a later one.
        config.JunkFrom = row.from;
        config.JunkSubj = row.subj;
        config.JunkGroup = row.group;
        config.JunkStr = row.str;
        config.JunkFromTo = row.fromTo;
        qv::ImportMessage m = row.news ? News() : Mail();
        if (!row.reply.empty()) m.replyAddress = row.reply;
        // The counter runs on through the table, so each row compares it with its value just
        // before the call.
        long before = junk;
        EXPECT_EQ(JunkDispatch::Continue, Check(row.news, m));
        EXPECT_EQ(row.reason, m.junkReason);
        EXPECT_EQ(before + (row.reason != R::None ? 1 : 0), junk);
    }
}

// A message matched to a mailing list skips the header tests, so the fitting subject entry gives
// no reason and no count. A reason already set before the call survives and is counted: the
// counter goes from 0 in the first call to 1 in the second.
TEST_F(JunkCheckTest, MailingListSkipsHeaderTestsButNotBodyReason) {
    config.JunkSubj = {{JunkCategoryKind::All, "Hello"}};
    qv::ImportMessage m = Mail();
    listMatched = true;
    Check(false, m);
    EXPECT_EQ(JunkReason::None, m.junkReason);
    m.junkReason = JunkReason::Body;  // found by the body scan of the first pass
    Check(false, m);
    EXPECT_EQ(JunkReason::Body, m.junkReason);
    EXPECT_EQ(1, junk);
    EXPECT_TRUE(listMatched);
}

TEST_F(JunkCheckTest, JunkActions) {
    config.JunkSubj = {{JunkCategoryKind::All, "Hello"}};
    struct Row {
        JunkActionKind action;
        JunkDispatch dispatch;
        const char *area, *name, *before;
    };
    // Every action sets the reason and counts the message, even Ignore, which changes nothing
    // else. Move replaces only the area; Junk also replaces the recipient and keeps the old name
    // in junkToName. A killed message keeps its area and name.
    const Row rows[] = {
        {JunkActionKind::Kill, JunkDispatch::Drop, "NETMAIL", "Bob Smith", ""},
        {JunkActionKind::Move, JunkDispatch::Continue, "JUNKMAIL", "Bob Smith", ""},
        {JunkActionKind::Junk, JunkDispatch::Continue, "JUNKMAIL", "JunkMail", "Bob Smith"},
        {JunkActionKind::Ignore, JunkDispatch::Continue, "NETMAIL", "Bob Smith", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(static_cast<int>(row.action));
        config.JunkAction = row.action;
        // Check rewrites area and recipient, so every action needs an unused message.
        qv::ImportMessage m = Mail();
        junk = 0;
        EXPECT_EQ(row.dispatch, Check(false, m));
        EXPECT_EQ(1, junk);
        EXPECT_EQ(JunkReason::Subject, m.junkReason);
        EXPECT_EQ(row.area, m.targetArea);
        EXPECT_EQ(row.name, m.recipientName);
        EXPECT_EQ(row.before, m.junkToName);
        if (row.dispatch == JunkDispatch::Drop) continue;
        std::tm now{};
        std::string header = qv::FormatMessageHeader(config, m, qv::ImportKind::Mail, "",
                                                     m.junkReason, m.ownOrg, now);
        EXPECT_NE(std::string::npos, header.find("\x01JUNKMAIL: subject\r"));
        // The reason line above is expected for all actions that keep the message, but the former
        // recipient only where Junk has replaced the name.
        EXPECT_EQ(row.action == JunkActionKind::Junk,
                  header.find("\x01JUNKMAIL-TO: Bob Smith\r") != std::string::npos);
    }
}

TEST_F(JunkCheckTest, ImportExportOnlyGroupFollowsJunkAction) {
    config.JunkAction = JunkActionKind::Move;
    qv::ImportMessage m = News();
    // No junk patterns are configured here, so the reason set before the call is all that can
    // trigger the action.
    m.junkReason = JunkReason::ImportExport;
    EXPECT_EQ(JunkDispatch::Continue, Check(true, m));
    EXPECT_EQ("JUNKMAIL", m.targetArea);
    EXPECT_EQ(1, junk);
}

TEST_F(JunkCheckTest, OwnOrganisation) {
    config.Organization = "Home Net";
    config.OwnOrgAction = JunkActionKind::Junk;
    // This entry fits the subject of Mail and would give the reason Subject if the own
    // organisation were not recognised first.
    config.JunkSubj = {{JunkCategoryKind::All, "Hello"}};

    qv::ImportMessage m = Mail();
    m.organization = "Home Net";
    m.junkReason = JunkReason::Body;
    listMatched = true;
    EXPECT_EQ(JunkDispatch::Continue, Check(false, m));
    EXPECT_TRUE(m.ownOrg);
    EXPECT_EQ(JunkReason::None, m.junkReason);  // also an earlier body reason is cleared
    EXPECT_FALSE(listMatched);
    EXPECT_EQ("ARCHIVES", m.targetArea);
    EXPECT_EQ("JunkMail", m.recipientName);
    EXPECT_EQ("Bob Smith", m.junkToName);
    // Own messages are redirected by OwnOrgAction but don't count as junk.
    EXPECT_EQ(0, junk);

    // The packed message names the reason and the former recipient.
    std::tm now{};
    std::string header =
        qv::FormatMessageHeader(config, m, qv::ImportKind::Mail, "", m.junkReason, m.ownOrg, now);
    // junkReason is None by now; the text "OwnOrg" comes from the separate ownOrg argument.
    EXPECT_NE(std::string::npos, header.find("\x01JUNKMAIL: OwnOrg\r\x01JUNKMAIL-TO: Bob Smith\r"));
    EXPECT_NE(std::string::npos, header.find("AREA:ARCHIVES\r"));

    // The comparison is exact.
    qv::ImportMessage other = Mail();
    other.organization = "home net";
    // The header tests run here only because the first Check has cleared listMatched; had it
    // stayed set, the subject would not have been tested.
    Check(false, other);
    EXPECT_FALSE(other.ownOrg);
    EXPECT_EQ(JunkReason::Subject, other.junkReason);

    config.OwnOrgAction = JunkActionKind::Kill;
    qv::ImportMessage killed = Mail();
    killed.organization = "Home Net";
    // The message before this one was counted for its subject, so the counter has to go back to 0
    // before the killed one is checked.
    junk = 0;
    EXPECT_EQ(JunkDispatch::Drop, Check(false, killed));
    EXPECT_EQ(0, junk);

    // An empty Organization setting recognises nothing.
    config.Organization.clear();
    // The message has no organisation either, so a bare comparison would find two equal empty
    // strings and take every such message for an own one.
    qv::ImportMessage none = Mail();
    Check(false, none);
    EXPECT_FALSE(none.ownOrg);
}

}  // namespace
