// config_tables_test.cpp - table keywords: entries stored, maxima and
// warnings.

#include <gtest/gtest.h>

#include "config_test_support.h"
#include "frame/frame_limits.h"

namespace {

using qv::FtnAddress;
using qv::MapDirection;
using qvtest::Apply;
using qvtest::Warning;

// Runs lists of configuration lines through the reader and checks both the table entries they
// leave and the warnings they print. Apply feeds the strings in order to a fresh config and
// captures standard error; Warning rebuilds the expected text, and the concatenation is compared
// as a whole, so a missing, extra or reordered warning fails. The number given to Warning is the
// 1-based position of the string in its list, so inserting a line shifts the expected numbers
// after it. The last test fills tables to their maxima and goes one line beyond.
TEST(ConfigTables, AddrMapAndPersonal) {
    auto a = Apply({
        "AddrMap 2:292/854.1 joe@example.com Joe  Q. Sample",
        "AddrMap 2:292/854.2 ann@example.com,reply@example.com",
        "AddrMap 2:292/854.3",
        "AddrMap 2:292 nobody",
        "Personal 2:292/854.4 Max Mustermann",
        "Personal 2:292/854.5",
    });
    EXPECT_EQ(Warning("AddrMap misses parameter", 3) + Warning("invalid FTN address", 4) +
                  Warning("invalid email address", 4) + Warning("obsolete keyword Personal", 5) +
                  Warning("obsolete keyword Personal", 6) + Warning("Personal misses parameter", 6),
              a.warnings);
    const auto &t = a.config.AddrMap;
    ASSERT_EQ(4u, t.size());
    EXPECT_EQ((FtnAddress{2, 292, 854, 1}), t[0].fido);
    EXPECT_EQ("joe@example.com", t[0].email);
    EXPECT_EQ("", t[0].replyTo);
    // The name is the rest of the line, not a list of words, so the double blank inside it
    // survives.
    EXPECT_EQ("Joe  Q. Sample", t[0].name);
    EXPECT_EQ("ann@example.com", t[1].email);
    // A comma inside the second parameter splits it into email and replyTo; without one, as in
    // t[0], replyTo stays empty.
    EXPECT_EQ("reply@example.com", t[1].replyTo);
    EXPECT_EQ("", t[1].name);
    EXPECT_EQ((FtnAddress{2, 292, 0, 0}), t[2].fido);  // stored despite the warnings
    EXPECT_EQ("nobody", t[2].email);
    // Personal adds to the AddrMap table too, filling the name and leaving the email empty.
    EXPECT_EQ((FtnAddress{2, 292, 854, 4}), t[3].fido);
    EXPECT_EQ("Max Mustermann", t[3].name);
    EXPECT_EQ("", t[3].email);
}

TEST(ConfigTables, FidoDomainCharSetMapQuoteChar) {
    auto a = Apply({
        "FidoDomain 1-6 fidonet.org",
        "FidoDomain 7 #othernet",
        "FidoDomain x-y bad.org",
        "FidoDomain 8",
        "FidoDomain 1x-6 bad.org",
        "FidoDomain 1-70000 big.org",
        "FidoDomain 3-4x after.org",
        "CharSetMap ibm437 latin1 Export",
        "CharSetMap ibm437 iso-8859-1",
        "CharSetMap cp850 latin1   import",
        "CharSetMap cp866 koi8-r.Export",
        "CharSetMap alone",
        "QuoteChar > 0-5 0-3",
        "QuoteChar | 1-2",
        "QuoteChar > 5-2",
        "QuoteChar > 0-256",
        "QuoteChar >",
        "QuoteChar > 0-5 3-1",
        "QuoteChar > -1-5",
        "QuoteChar > +1-5x",
    });
    EXPECT_EQ(Warning("FidoDomain has invalid parameter", 3) +
                  Warning("FidoDomain misses parameter", 4) +
                  Warning("FidoDomain has invalid parameter", 5) +
                  Warning("FidoDomain has invalid parameter", 6) +
                  Warning("CharSetMap misses parameter", 12) +
                  Warning("QuoteChar has invalid parameter", 15) +
                  Warning("QuoteChar has invalid parameter", 16) +
                  Warning("QuoteChar misses parameter", 17) +
                  Warning("QuoteChar has invalid parameter", 18) +
                  Warning("QuoteChar has invalid parameter", 19),
              a.warnings);
    const auto &fd = a.config.FidoDomain;
    ASSERT_EQ(3u, fd.size());
    EXPECT_EQ(3, fd[2].zoneLow);
    EXPECT_EQ(4, fd[2].zoneHigh);
    EXPECT_EQ(1, fd[0].zoneLow);
    EXPECT_EQ(6, fd[0].zoneHigh);
    EXPECT_EQ("fidonet.org", fd[0].domain);
    // A single number is a range of one zone, so "7" sets both ends.
    EXPECT_EQ(7, fd[1].zoneLow);
    EXPECT_EQ(7, fd[1].zoneHigh);
    EXPECT_EQ("#othernet", fd[1].domain);
    const auto &cs = a.config.CharSetMap;
    ASSERT_EQ(4u, cs.size());
    EXPECT_EQ("ibm437", cs[0].fidoName);
    EXPECT_EQ("latin1", cs[0].mimeName);
    EXPECT_EQ(MapDirection::Export, cs[0].direction);
    EXPECT_EQ("iso-8859-1", cs[1].mimeName);
    EXPECT_EQ(MapDirection::Both, cs[1].direction);
    // The direction word is found regardless of case and cut off together with the blanks before
    // it: "latin1   import" leaves "latin1". With no such word the direction is Both, as in cs[1].
    EXPECT_EQ("latin1", cs[2].mimeName);
    EXPECT_EQ(MapDirection::Import, cs[2].direction);
    EXPECT_EQ("koi8-r.Export", cs[3].mimeName);  // a dot before it is no word boundary
    EXPECT_EQ(MapDirection::Both, cs[3].direction);
    const auto &qc = a.config.QuoteChar;
    ASSERT_EQ(3u, qc.size());
    EXPECT_EQ(1, qc[2].columnLow);  // "+1-5x": sign and trailing text as scanf reads them
    EXPECT_EQ(5, qc[2].columnHigh);
    EXPECT_EQ('>', qc[0].quoteChar);
    EXPECT_EQ(0, qc[0].columnLow);
    EXPECT_EQ(5, qc[0].columnHigh);
    EXPECT_EQ(0, qc[0].lettersLow);
    EXPECT_EQ(3, qc[0].lettersHigh);
    EXPECT_EQ('|', qc[1].quoteChar);
    EXPECT_EQ(1, qc[1].columnLow);
    EXPECT_EQ(2, qc[1].columnHigh);
    EXPECT_EQ(0, qc[1].lettersHigh);  // missing second range is 0-0
}

// The order of these lines matters: JunkCategory stores no entry of its own but sets the category
// given to the Junk lines that follow, until the next JunkCategory.
TEST(ConfigTables, TextsAndJunkCategories) {
    auto a = Apply({
        "JunkFrom spam@*",
        "JunkCategory News",
        "JunkSubj MAKE MONEY ",
        "JunkCategory None",
        "JunkStr",
        "JunkGroup alt.spam",
        "QuoteMask  > ",
        "IgnoreMessageText *unsubscribe",
    });
    // JunkStr without a parameter is accepted silently and stored with an empty pattern, where
    // other table keywords would warn.
    EXPECT_EQ("", a.warnings);
    ASSERT_EQ(1u, a.config.JunkFrom.size());
    // This line comes before the first JunkCategory, so it carries the starting category, All.
    EXPECT_EQ(qv::JunkCategoryKind::All, a.config.JunkFrom[0].category);
    EXPECT_EQ("spam@*", a.config.JunkFrom[0].pattern);
    EXPECT_EQ(qv::JunkCategoryKind::News, a.config.JunkSubj[0].category);
    // Trailing blanks belong to the pattern; trimming the line would change what is stored.
    EXPECT_EQ("MAKE MONEY ", a.config.JunkSubj[0].pattern);
    EXPECT_EQ(qv::JunkCategoryKind::None, a.config.JunkStr[0].category);
    EXPECT_EQ("", a.config.JunkStr[0].pattern);
    EXPECT_EQ("alt.spam", a.config.JunkGroup[0].pattern);
    // Blanks between keyword and text are skipped but the one at the end is kept, so "QuoteMask  >
    // " yields "> ".
    EXPECT_EQ(std::vector<std::string>{"> "}, a.config.QuoteMask);
    EXPECT_EQ(std::vector<std::string>{"*unsubscribe"}, a.config.IgnoreMessageText);
}

TEST(ConfigTables, AreaMapRouteAlias) {
    auto a = Apply({
        "AreaMap fido.ger de.alt.fido",
        "AreaMap linux comp.os.linux export",
        "AreaMap x y both",
        "AreaMap lonely",
        "Route 2:292/100 uucp@gate.example pass",
        "Route 2:292/101 uucp@gate.example SUBJ=topic",
        "Route 2:292/102 uucp@gate.example pw SUBJ=two words",
        "Route 2:292/103 uucp@gate.example SUBJ=two words",
        "Route 2:292/104 uucp@gate.example pw extra",
        "Route 2:292/105",
        "Alias sysop@example.com Sys Op",
        "Alias sysop@example.com",
    });
    EXPECT_EQ(Warning("unknown direction", 3) + Warning("AreaMap misses parameter", 4) +
                  Warning("Route has too many parameters", 8) +
                  Warning("Route has invalid parameter", 9) +
                  Warning("Route misses parameter", 10) + Warning("Alias misses parameter", 12),
              a.warnings);
    const auto &am = a.config.AreaMap;
    ASSERT_EQ(3u, am.size());
    // The area is converted to upper case, while the group keeps its spelling.
    EXPECT_EQ("FIDO.GER", am[0].area);
    EXPECT_EQ("de.alt.fido", am[0].group);
    EXPECT_EQ(MapDirection::Both, am[0].direction);
    EXPECT_EQ(MapDirection::Export, am[1].direction);
    EXPECT_EQ(MapDirection::Both, am[2].direction);  // stored despite the warning
    const auto &r = a.config.Route;
    ASSERT_EQ(3u, r.size());
    EXPECT_EQ((FtnAddress{2, 292, 100, 0}), r[0].node);
    EXPECT_EQ("pass", r[0].password);
    EXPECT_EQ("", r[0].subject);
    EXPECT_EQ("", r[1].password);
    EXPECT_EQ("topic", r[1].subject);
    EXPECT_EQ("pw", r[2].password);
    EXPECT_EQ("two words", r[2].subject);
    ASSERT_EQ(1u, a.config.Alias.size());
    EXPECT_EQ("sysop@example.com", a.config.Alias[0].email);
    EXPECT_EQ("Sys Op", a.config.Alias[0].name);
}

TEST(ConfigTables, MailingList) {
    auto a = Apply({
        "MailingList LINUX list@lists.example,list-owner@lists.example [linux] TRUNCATE=-- end ;SUBJ:[linux] ",
        "MailingList area l@x.org List-Id: <l.x.org>",
        "MailingList area l@x.org match TRUNCATE=;SUBJ:[x]",
        "MailingList area l@x.org",
    });
    EXPECT_EQ(Warning("MailingList misses parameter", 4), a.warnings);
    const auto &m = a.config.MailingList;
    ASSERT_EQ(3u, m.size());
    EXPECT_EQ("LINUX", m[0].area);
    EXPECT_EQ("list@lists.example", m[0].address);
    EXPECT_EQ("list-owner@lists.example", m[0].address2);
    // The match text ends where TRUNCATE= begins, without the blank between them.
    EXPECT_EQ("[linux]", m[0].matchText);
    // The blank before ";SUBJ:" is dropped here, but the one ending the subject text below is
    // kept.
    EXPECT_EQ("-- end", m[0].truncateText);
    EXPECT_EQ("[linux] ", m[0].subjectText);
    EXPECT_EQ("List-Id: <l.x.org>", m[1].matchText);
    EXPECT_EQ("", m[1].truncateText);
    EXPECT_EQ("match", m[2].matchText);
    // An empty TRUNCATE= is allowed and does not keep the SUBJ: part behind it from being read.
    EXPECT_EQ("", m[2].truncateText);
    EXPECT_EQ("[x]", m[2].subjectText);
}

TEST(ConfigTables, AreaCharSet) {
    auto a = Apply({
        "AreaCharSet ru.linux CP866",
        "AreaCharSet R50.SYSOP +7_FIDO",
        "AreaCharSet alone",
        "AreaCharSet X klingon",
        "AreaCharSet X UTF-16",
        "AreaCharSet NETMAIL utf-8",
    });
    // UTF-16 gets a message of its own: the name is known but the set is refused for Fidonet text.
    // None of these three lines is stored.
    EXPECT_EQ(Warning("AreaCharSet misses parameter", 3) +
                  Warning("unknown character set", 4) +
                  Warning("character set unfit for Fidonet text", 5),
              a.warnings);
    const auto &t = a.config.AreaCharSet;
    ASSERT_EQ(3u, t.size());
    EXPECT_EQ("RU.LINUX", t[0].area);
    EXPECT_EQ("CP866", t[0].charset);
    EXPECT_EQ("R50.SYSOP", t[1].area);
    EXPECT_EQ("+7_FIDO", t[1].charset);
    EXPECT_EQ("NETMAIL", t[2].area);
}

TEST(ConfigTables, Maxima) {
    // A valid line to repeat, the table's limit and the warning expected past it. The line must be
    // free of warnings itself, or the comparison below fails.
    struct Row {
        const char *line;
        size_t max;
        const char *warning;
    } rows[] = {
        {"AddrMap 2:2/2 a@b", qv::kMaxAddrMap, "too many AddrMap keywords"},
        {"FidoDomain 2 d", qv::kMaxFidoDomain, "too many FidoDomain keywords"},
        {"CharSetMap a b", qv::kMaxCharSetMap, "too many CharSetMap keywords"},
        {"AreaCharSet A CP437", qv::kMaxAreaCharSet, "too many AreaCharSet keywords"},
        {"QuoteChar > 0-5", qv::kMaxQuoteChar, "too many QuoteChar keywords"},
        {"QuoteMask x", qv::kMaxQuoteMask, "too many QuoteMask keywords"},
        {"JunkFrom x", qv::kMaxJunkFrom, "too many JunkFrom keywords"},
        {"JunkSubj x", qv::kMaxJunkSubj, "too many JunkSubj keywords"},
        {"JunkStr x", qv::kMaxJunkStr, "too many JunkStr keywords"},
        {"JunkGroup x", qv::kMaxJunkGroup, "too many JunkGroup keywords"},
        {"AreaMap a b", qv::kMaxAreaMap, "too many AreaMap keywords"},
        {"Route 2:2/2 a@b", qv::kMaxRoute, "too many Route keywords"},
        {"Alias a@b n", qv::kMaxAlias, "too many Alias keywords"},
        {"MailingList a l@b m", qv::kMaxMailingList, "too many MailingList keywords"},
        {"IgnoreMessageText x", qv::kMaxIgnoreMessageText, "too many IgnoreMessageText keywords"},
        {"ListConfig list.cfg", qv::kMaxListConfig, "too many ListConfig keywords"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.line);
        // Identical lines are not merged, so max + 1 copies overflow the table by one. A single
        // warning on the last line shows that the first max copies were all accepted.
        std::vector<std::string> lines(row.max + 1, row.line);
        auto a = Apply(lines);
        EXPECT_EQ(Warning(row.warning, static_cast<long>(row.max + 1)), a.warnings);
    }
    // Personal shares the AddrMap table and names both keywords.
    std::vector<std::string> lines(qv::kMaxAddrMap, "AddrMap 2:2/2 a@b");
    lines.push_back("Personal 2:2/2 Name");
    auto a = Apply(lines);
    // The number 1025 is written out, so this holds only while kMaxAddrMap is 1024.
    EXPECT_EQ(Warning("obsolete keyword Personal", 1025) +
                  Warning("too many AddrMap/Personal keywords", 1025),
              a.warnings);
    EXPECT_EQ(qv::kMaxAddrMap, a.config.AddrMap.size());
    // The last entry still has no name, so the refused Personal line neither grew the table nor
    // replaced an entry.
    EXPECT_EQ("", a.config.AddrMap.back().name);
}

}  // namespace
