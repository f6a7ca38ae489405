// junk_test.cpp - junk patterns, the category filter, the own organisation
// and the junk actions.

#include <gtest/gtest.h>

#include "import/junk_patterns.h"
#include "import/own_org_junk.h"

namespace {

using qv::JunkActionKind;
using qv::JunkCategoryKind;
using qv::JunkDispatch;

TEST(JunkPatterns, MatchAddressPattern) {
    struct Row {
        const char *pattern, *address;
        bool match;
    };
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

TEST(JunkPatterns, ContainsText) {
    EXPECT_TRUE(qv::ContainsText("VIAGRA", "buy cheap viagra now"));
    EXPECT_TRUE(qv::ContainsText("now", "now"));
    EXPECT_FALSE(qv::ContainsText("", "text"));
    EXPECT_FALSE(qv::ContainsText("longer text", "text"));
    EXPECT_FALSE(qv::ContainsText("x", ""));
}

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
    EXPECT_FALSE(qv::ScanBodyForJunk(config, "newsonly text"));
    EXPECT_FALSE(qv::ScanBodyForJunk(config, "nowhere text"));
    EXPECT_FALSE(qv::ScanBodyForJunk(config, ""));
}

class JunkCheckTest : public ::testing::Test {
  protected:
    qv::JunkCheckMessage Mail() {
        qv::JunkCheckMessage m;
        m.senderAddress = "ann@home.example";
        m.replyAddress = "ann@home.example";
        m.recipientAddress = "bob@gate.example";
        m.subject = "Hello";
        m.newsgroup = "Email";
        m.targetArea = "NETMAIL";
        m.recipientName = "Bob Smith";
        return m;
    }
    qv::JunkCheckMessage News() {
        qv::JunkCheckMessage m = Mail();
        m.news = true;
        m.newsgroup = "comp.lang.c";
        m.crossPosted = &groups;
        m.targetArea = "COMP.LANG.C";
        return m;
    }
    qv::GatewayConfig config;
    std::vector<std::string> groups = {"alt.test", "misc.misc"};
    long junk = 0;
};

TEST_F(JunkCheckTest, HeaderTestsAndReasons) {
    struct Row {
        const char *what;
        std::vector<qv::JunkEntry> from, subj, group, str;
        bool fromTo;
        bool news;
        std::string reply;
        uint8_t reason;
    };
    using E = std::vector<qv::JunkEntry>;
    const Row rows[] = {
        {"from domain",
         E{{JunkCategoryKind::All, "*@HOME.example"}},
         {},
         {},
         {},
         false,
         false,
         "",
         qv::kJunkFrom},
        {"from by reply",
         E{{JunkCategoryKind::All, "x@y"}},
         {},
         {},
         {},
         false,
         false,
         "x@y",
         qv::kJunkFrom},
        {"from news-only entry on mail",
         E{{JunkCategoryKind::News, "*@*"}},
         {},
         {},
         {},
         false,
         false,
         "",
         0},
        {"subject",
         {},
         E{{JunkCategoryKind::All, "hell"}},
         {},
         {},
         false,
         false,
         "",
         qv::kJunkSubject},
        {"subject News entry on mail",
         {},
         E{{JunkCategoryKind::News, "hell"}},
         {},
         {},
         false,
         false,
         "",
         0},
        {"subject News entry on news",
         {},
         E{{JunkCategoryKind::News, "hell"}},
         {},
         {},
         false,
         true,
         "",
         qv::kJunkSubject},
        {"subject None entry",
         {},
         E{{JunkCategoryKind::None, "hell"}},
         {},
         {},
         false,
         false,
         "",
         0},
        {"group own",
         {},
         {},
         E{{JunkCategoryKind::All, "COMP.lang.c"}},
         {},
         false,
         true,
         "",
         qv::kJunkGroup},
        {"group cross-posted",
         {},
         {},
         E{{JunkCategoryKind::All, "misc.misc"}},
         {},
         false,
         true,
         "",
         qv::kJunkGroup},
        {"JunkStr in subject is body",
         {},
         {},
         {},
         E{{JunkCategoryKind::All, "ELLO"}},
         false,
         false,
         "",
         qv::kJunkBody},
        {"JunkStr in news subject",
         {},
         {},
         {},
         E{{JunkCategoryKind::All, "ello"}},
         false,
         true,
         "",
         qv::kJunkBody},
        {"from=to by reply", {}, {}, {}, {}, true, false, "BOB@gate.example", qv::kJunkFromTo},
        {"from=to never news", {}, {}, {}, {}, true, true, "bob@gate.example", 0},
        {"from=to off", {}, {}, {}, {}, false, false, "bob@gate.example", 0},
        {"first test wins",
         E{{JunkCategoryKind::All, "ann@*"}},
         E{{JunkCategoryKind::All, "Hello"}},
         {},
         {},
         false,
         false,
         "",
         qv::kJunkFrom},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        config.JunkFrom = row.from;
        config.JunkSubj = row.subj;
        config.JunkGroup = row.group;
        config.JunkStr = row.str;
        config.JunkFromTo = row.fromTo;
        qv::JunkCheckMessage m = row.news ? News() : Mail();
        if (!row.reply.empty()) m.replyAddress = row.reply;
        long before = junk;
        EXPECT_EQ(JunkDispatch::Continue, qv::CheckOwnOrgAndJunk(config, m, junk));
        EXPECT_EQ(row.reason, m.junkReason);
        EXPECT_EQ(before + (row.reason != 0 ? 1 : 0), junk);
    }
}

TEST_F(JunkCheckTest, MailingListSkipsHeaderTestsButNotBodyReason) {
    config.JunkSubj = {{JunkCategoryKind::All, "Hello"}};
    qv::JunkCheckMessage m = Mail();
    m.mailingListMatched = true;
    qv::CheckOwnOrgAndJunk(config, m, junk);
    EXPECT_EQ(0, m.junkReason);
    m.junkReason = qv::kJunkBody;  // found by the body scan of the first pass
    qv::CheckOwnOrgAndJunk(config, m, junk);
    EXPECT_EQ(qv::kJunkBody, m.junkReason);
    EXPECT_EQ(1, junk);
}

TEST_F(JunkCheckTest, JunkActions) {
    config.JunkSubj = {{JunkCategoryKind::All, "Hello"}};
    struct Row {
        JunkActionKind action;
        JunkDispatch dispatch;
        const char *area, *name, *before;
    };
    const Row rows[] = {
        {JunkActionKind::Kill, JunkDispatch::Drop, "NETMAIL", "Bob Smith", ""},
        {JunkActionKind::Move, JunkDispatch::Continue, "JUNKMAIL", "Bob Smith", ""},
        {JunkActionKind::Junk, JunkDispatch::Continue, "JUNKMAIL", "JunkMail", "Bob Smith"},
        {JunkActionKind::Ignore, JunkDispatch::Continue, "NETMAIL", "Bob Smith", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(static_cast<int>(row.action));
        config.JunkAction = row.action;
        qv::JunkCheckMessage m = Mail();
        junk = 0;
        EXPECT_EQ(row.dispatch, qv::CheckOwnOrgAndJunk(config, m, junk));
        EXPECT_EQ(1, junk);
        EXPECT_EQ(qv::kJunkSubject, m.junkReason);
        EXPECT_EQ(row.area, m.targetArea);
        EXPECT_EQ(row.name, m.recipientName);
        EXPECT_EQ(row.before, m.toNameBeforeRedirection);
    }
}

TEST_F(JunkCheckTest, ImportExportOnlyGroupFollowsJunkAction) {
    config.JunkAction = JunkActionKind::Move;
    qv::JunkCheckMessage m = News();
    m.junkReason = qv::kJunkImpExp;
    EXPECT_EQ(JunkDispatch::Continue, qv::CheckOwnOrgAndJunk(config, m, junk));
    EXPECT_EQ("JUNKMAIL", m.targetArea);
    EXPECT_EQ(1, junk);
}

TEST_F(JunkCheckTest, OwnOrganisation) {
    config.Organization = "Home Net";
    config.OwnOrgAction = JunkActionKind::Junk;
    config.JunkSubj = {{JunkCategoryKind::All, "Hello"}};

    qv::JunkCheckMessage m = Mail();
    m.organization = "Home Net";
    m.junkReason = qv::kJunkBody;
    m.mailingListMatched = true;
    EXPECT_EQ(JunkDispatch::Continue, qv::CheckOwnOrgAndJunk(config, m, junk));
    EXPECT_TRUE(m.ownOrg);
    EXPECT_EQ(0, m.junkReason);  // also an earlier body reason is cleared
    EXPECT_FALSE(m.mailingListMatched);
    EXPECT_EQ("ARCHIVES", m.targetArea);
    EXPECT_EQ("JunkMail", m.recipientName);
    EXPECT_EQ("Bob Smith", m.toNameBeforeRedirection);
    EXPECT_EQ(0, junk);

    // The comparison is exact.
    qv::JunkCheckMessage other = Mail();
    other.organization = "home net";
    qv::CheckOwnOrgAndJunk(config, other, junk);
    EXPECT_FALSE(other.ownOrg);
    EXPECT_EQ(qv::kJunkSubject, other.junkReason);

    config.OwnOrgAction = JunkActionKind::Kill;
    qv::JunkCheckMessage killed = Mail();
    killed.organization = "Home Net";
    junk = 0;
    EXPECT_EQ(JunkDispatch::Drop, qv::CheckOwnOrgAndJunk(config, killed, junk));
    EXPECT_EQ(0, junk);

    // An empty Organization setting recognises nothing.
    config.Organization.clear();
    qv::JunkCheckMessage none = Mail();
    none.organization = "";
    qv::CheckOwnOrgAndJunk(config, none, junk);
    EXPECT_FALSE(none.ownOrg);
}

}  // namespace
