// config_settings_test.cpp - single-value keywords: stored values, limits
// and warnings.

#include <gtest/gtest.h>

#include <functional>

#include "config_test_support.h"

namespace {

using qv::GatewayConfig;
using qvtest::Apply;
using qvtest::Warning;

// Checks single-value keywords through tables: a row holds one configuration line, the warnings it
// should cause and a check on the resulting settings. RunRows passes the line to Apply, lets
// Expected turn the short messages into full warning text, compares both and then runs the check.
// The rows do not build on each other, so a setting that a line leaves alone shows its default.
// Where an earlier line matters, as for a refused value or a repeated keyword, the test calls
// Apply itself with several lines.
struct Row {
    const char *line;
    const char *warnings;  // messages joined by "|", empty for none
    std::function<void(const GatewayConfig &)> check;
};

// Splits at the bars and formats each part as a warning. "invalid number|line width too small" has
// its bar at position 14, so the parts are taken from 0 and from 15. An empty text never enters
// the loop and yields no warnings.
std::string Expected(const std::string &joined) {
    std::string out;
    size_t start = 0;
    while (start < joined.size()) {
        size_t bar = joined.find('|', start);
        if (bar == std::string::npos) bar = joined.size();
        // No line number is passed, which suits the tables because each row is a single
        // configuration line.
        out += Warning(joined.substr(start, bar - start));
        start = bar + 1;
    }
    return out;
}

// The comparison is an EXPECT, so a wrong warning does not keep the row's check or the later rows
// from running. SCOPED_TRACE adds the configuration line to a failure message, which otherwise
// would not tell which row failed.
void RunRows(const std::vector<Row> &rows) {
    for (const auto &row : rows) {
        SCOPED_TRACE(row.line);
        qvtest::Applied applied = Apply({row.line});
        EXPECT_EQ(Expected(row.warnings), applied.warnings);
        if (row.check) row.check(applied.config);
    }
}

// The rows in the other tests rely on these values: a line that is refused is often recognised by
// the default still being there, such as 72 for LineWidth.
TEST(ConfigSettings, Defaults) {
    GatewayConfig c;
    EXPECT_EQ(0, c.FidoAddr.zone);
    EXPECT_EQ(2, c.HeaderInfoLines);
    EXPECT_EQ("us-ascii", c.DefCharSet);
    EXPECT_TRUE(c.SeparateMSG);
    EXPECT_TRUE(c.UseQP);
    EXPECT_EQ(72, c.LineWidth);
    EXPECT_EQ("ARCHIVES", c.OwnOrgArea);
    EXPECT_EQ("JUNKMAIL", c.JunkArea);
    EXPECT_EQ("NETMAIL", c.EmailArea);
    EXPECT_EQ(qv::JunkCategoryKind::All, c.JunkCategory);
    EXPECT_EQ(qv::AttachAction::Decode, c.AttachMail);
    EXPECT_EQ(qv::AttachAction::Ignore, c.AttachNews);
}

// A value out of range is replaced and reported, and the replacement need not be the limit itself:
// ImportLimit accepts 1024 but turns 1023 into 2048, while 0 is accepted as it is. LineWidth is
// held between 20 and 199, and MaxPKTSize is raised to at least 4.
TEST(ConfigSettings, NumbersAndLimits) {
    // Text that is no number counts as 0. For LineWidth that 0 then falls below the minimum, so
    // "abc" causes two warnings and ends at 20, whereas ImportLimit stays at 0 with one. A tab
    // does not end a keyword, so "LineWidth\t80" is unknown and changes nothing.
    RunRows({
        {"ImportLimit 500", "limit too small", [](auto &c) { EXPECT_EQ(2048u, c.ImportLimit); }},
        {"ImportLimit 0", "", [](auto &c) { EXPECT_EQ(0u, c.ImportLimit); }},
        {"ImportLimit 1024", "", [](auto &c) { EXPECT_EQ(1024u, c.ImportLimit); }},
        {"ImportLimit 1023", "limit too small", [](auto &c) { EXPECT_EQ(2048u, c.ImportLimit); }},
        {"ImportLimit x", "invalid number", [](auto &c) { EXPECT_EQ(0u, c.ImportLimit); }},
        {"MaxPKTSize 3", "limit too small", [](auto &c) { EXPECT_EQ(4u, c.MaxPKTSize); }},
        {"MaxPKTSize 4", "", [](auto &c) { EXPECT_EQ(4u, c.MaxPKTSize); }},
        {"MaxPKTSize 1", "limit too small", [](auto &c) { EXPECT_EQ(4u, c.MaxPKTSize); }},
        {"LineWidth abc", "invalid number|line width too small",
         [](auto &c) { EXPECT_EQ(20, c.LineWidth); }},
        {"LineWidth 200", "line width too large", [](auto &c) { EXPECT_EQ(199, c.LineWidth); }},
        {"LineWidth 199", "", [](auto &c) { EXPECT_EQ(199, c.LineWidth); }},
        {"LineWidth 20", "", [](auto &c) { EXPECT_EQ(20, c.LineWidth); }},
        {"LineWidth 19", "line width too small", [](auto &c) { EXPECT_EQ(20, c.LineWidth); }},
        {"linewidth 80", "", [](auto &c) { EXPECT_EQ(80, c.LineWidth); }},
        {"LineWidth\t80", "unknown keyword", [](auto &c) { EXPECT_EQ(72, c.LineWidth); }},
        {"ExportMaxTo 0", "", [](auto &c) { EXPECT_EQ(0, c.ExportMaxTo); }},
        {"ExportMaxTo 5000", "", [](auto &c) { EXPECT_EQ(5000, c.ExportMaxTo); }},
        {"ExportMaxXPost many", "invalid number", [](auto &c) { EXPECT_EQ(0, c.ExportMaxXPost); }},
        {"BaseZone 2", "", [](auto &c) { EXPECT_EQ(2, c.BaseZone); }},
        {"BaseZone", "invalid number", [](auto &c) { EXPECT_EQ(0, c.BaseZone); }},
        {"BaseZone 70000", "invalid number", [](auto &c) { EXPECT_EQ(0, c.BaseZone); }},
    });
}

// Yes and No match in either case but must be the whole rest of the line, so "Yes " with a
// trailing blank is invalid. An invalid word is stored as No rather than ignored: "SeparateMSG
// maybe" turns a setting off that is on by default.
TEST(ConfigSettings, YesNoAndAddress) {
    RunRows({
        {"FidoAddr 2:292/854.1", "",
         [](auto &c) {
             // The four numbers follow the order of the text, so 2:292/854.1 gives 2, 292, 854 and
             // 1.
             EXPECT_EQ((qv::FtnAddress{2, 292, 854, 1}), c.FidoAddr);
         }},
        // An address that does not parse whole is not set at all.
        {"FidoAddr 2:292", "invalid FTN address",
         [](auto &c) { EXPECT_EQ(qv::FtnAddress{}, c.FidoAddr); }},
        {"FidoAddr 2:292/854x", "invalid FTN address",
         [](auto &c) { EXPECT_EQ(qv::FtnAddress{}, c.FidoAddr); }},
        {"MapFidoOrg yes", "", [](auto &c) { EXPECT_TRUE(c.MapFidoOrg); }},
        {"TransFidoOrg Yes ", "invalid Yes/No parameter",
         [](auto &c) { EXPECT_FALSE(c.TransFidoOrg); }},
        {"SeparateMSG No", "", [](auto &c) { EXPECT_FALSE(c.SeparateMSG); }},
        {"SeparateMSG maybe", "invalid Yes/No parameter",
         [](auto &c) { EXPECT_FALSE(c.SeparateMSG); }},
        {"UseQP no", "", [](auto &c) { EXPECT_FALSE(c.UseQP); }},
        {"QuoteTo Yes", "", [](auto &c) { EXPECT_TRUE(c.QuoteTo); }},
        {"JunkFromTo Yes", "", [](auto &c) { EXPECT_TRUE(c.JunkFromTo); }},
        {"StrictFidoMsgID Yes", "", [](auto &c) { EXPECT_TRUE(c.StrictFidoMsgID); }},
        {"QuickScan Yes", "", [](auto &c) { EXPECT_TRUE(c.QuickScan); }},
        {"ExportAllMail Yes", "", [](auto &c) { EXPECT_TRUE(c.ExportAllMail); }},
    });
}

// Blanks before a text are dropped, while inner and trailing ones stay, as NoSpamText shows. Area
// names and the packet password are stored in capitals, but character set names keep their case.
// Long values are cut: "secret123" becomes the eight characters "SECRET12", and the TimeZone text
// stops after 31, with its last blank kept. EmailArea without a value gives NETMAIL rather than an
// empty name.
TEST(ConfigSettings, Texts) {
    std::string longText(200, 'a');
    RunRows({
        {"NoSpamText  no  spam ", "", [](auto &c) { EXPECT_EQ("no  spam ", c.NoSpamText); }},
        {"PacketPwd secret123", "", [](auto &c) { EXPECT_EQ("SECRET12", c.PacketPwd); }},
        {"DefCharSet iso-8859-1", "", [](auto &c) { EXPECT_EQ("iso-8859-1", c.DefCharSet); }},
        {"OwnOrgArea archive", "", [](auto &c) { EXPECT_EQ("ARCHIVE", c.OwnOrgArea); }},
        {"JunkArea junk", "", [](auto &c) { EXPECT_EQ("JUNK", c.JunkArea); }},
        {"EmailArea", "", [](auto &c) { EXPECT_EQ("NETMAIL", c.EmailArea); }},
        {"EmailArea mail", "", [](auto &c) { EXPECT_EQ("MAIL", c.EmailArea); }},
        {"TimeZone CET-1CEST,M3.5.0,M10.5.0/3 and more text", "",
         [](auto &c) { EXPECT_EQ("CET-1CEST,M3.5.0,M10.5.0/3 and ", c.TimeZone); }},
        {"Origin My node", "", [](auto &c) { EXPECT_EQ("My node", c.Origin); }},
        {"Organization Example Org", "", [](auto &c) { EXPECT_EQ("Example Org", c.Organization); }},
    });
    // Both texts are 200 characters long, more than either setting holds, so the sizes show two
    // separate limits: 63 for Origin and 127 for Organization.
    auto applied = Apply({"Origin " + longText, "Organization " + longText});
    EXPECT_EQ(63u, applied.config.Origin.size());
    EXPECT_EQ(127u, applied.config.Organization.size());
}

// The name is stored as it was typed, not in a standard spelling. No name at all is accepted and
// gives an empty setting. A refused name is reported in one of two ways, depending on whether it
// is unknown or is known but cannot be used for this purpose.
TEST(ConfigSettings, FidoCharSet) {
    RunRows({
        {"FidoCharSet CP866", "", [](auto &c) { EXPECT_EQ("CP866", c.FidoCharSet); }},
        {"FidoCharSet +7_FIDO", "", [](auto &c) { EXPECT_EQ("+7_FIDO", c.FidoCharSet); }},
        {"FidoCharSet utf-8", "", [](auto &c) { EXPECT_EQ("utf-8", c.FidoCharSet); }},
        {"FidoCharSet", "", [](auto &c) { EXPECT_EQ("", c.FidoCharSet); }},
        {"FidoCharSet klingon", "unknown character set",
         [](auto &c) { EXPECT_EQ("", c.FidoCharSet); }},
        {"FidoCharSet UTF-16", "character set unfit for Fidonet text",
         [](auto &c) { EXPECT_EQ("", c.FidoCharSet); }},
    });
    // A refused name leaves the earlier setting.
    auto applied = Apply({"FidoCharSet IBMPC", "FidoCharSet SHIFT_JIS"});
    EXPECT_EQ("IBMPC", applied.config.FidoCharSet);
}

// Words match in either case, and the whole rest of the line counts, so "kill now" is not taken as
// "kill". Which words are valid differs by keyword, and so does the result of a bad one: "strip"
// leaves AttachMail at Decode but AttachNews at Ignore.
TEST(ConfigSettings, Words) {
    using qv::AttachAction;
    using qv::JunkActionKind;
    using qv::StripKludgesKind;
    RunRows({
        {"OwnOrgAction move", "", [](auto &c) { EXPECT_EQ(JunkActionKind::Move, c.OwnOrgAction); }},
        {"OwnOrgAction drop", "invalid action",
         [](auto &c) { EXPECT_EQ(JunkActionKind::Ignore, c.OwnOrgAction); }},
        {"JunkAction JUNK", "", [](auto &c) { EXPECT_EQ(JunkActionKind::Junk, c.JunkAction); }},
        {"JunkAction kill now", "invalid action",
         [](auto &c) { EXPECT_EQ(JunkActionKind::Ignore, c.JunkAction); }},
        {"JunkCategory News", "",
         [](auto &c) { EXPECT_EQ(qv::JunkCategoryKind::News, c.JunkCategory); }},
        {"JunkCategory Some", "invalid category",
         [](auto &c) { EXPECT_EQ(qv::JunkCategoryKind::All, c.JunkCategory); }},
        {"MailerType binkley", "",
         [](auto &c) { EXPECT_EQ(qv::MailerKind::Binkley, c.MailerType); }},
        {"MailerType FrontDoor", "invalid mailer type",
         [](auto &c) { EXPECT_EQ(qv::MailerKind::None, c.MailerType); }},
        {"AttachMail strip", "invalid action",
         [](auto &c) { EXPECT_EQ(AttachAction::Decode, c.AttachMail); }},
        {"AttachMail kill", "", [](auto &c) { EXPECT_EQ(AttachAction::Kill, c.AttachMail); }},
        {"AttachNews strip", "invalid action",
         [](auto &c) { EXPECT_EQ(AttachAction::Ignore, c.AttachNews); }},
        {"AttachNews decode", "", [](auto &c) { EXPECT_EQ(AttachAction::Decode, c.AttachNews); }},
        {"EncodeFormat uu", "",
         [](auto &c) { EXPECT_EQ(qv::EncodeFormatKind::Uu, c.EncodeFormat); }},
        {"EncodeFormat base64", "invalid format",
         [](auto &c) { EXPECT_EQ(qv::EncodeFormatKind::Mime, c.EncodeFormat); }},
        {"KillOrigin Email", "",
         [](auto &c) { EXPECT_EQ(qv::KillOriginKind::Email, c.KillOrigin); }},
        {"KillOrigin sometimes", "invalid KillOrigin parameter",
         [](auto &c) { EXPECT_EQ(qv::KillOriginKind::No, c.KillOrigin); }},
        {"HeaderInfo Email", "HeaderInfo misses parameter",
         [](auto &c) { EXPECT_EQ(2, c.HeaderInfoLines); }},
        {"HeaderInfo Email Yes", "",
         [](auto &c) {
             // HeaderInfo stores two values from two words: the first word sets the field, 1 for
             // Email and 0 for Name, and the second sets the lines. With Yes, Email gives 0 lines
             // and Name gives 1.
             EXPECT_EQ(1, c.HeaderInfoField);
             EXPECT_EQ(0, c.HeaderInfoLines);
         }},
        {"HeaderInfo Name   Yes", "",
         [](auto &c) {
             // Several blanks between the two words are accepted here, unlike in DecodeDir.
             EXPECT_EQ(0, c.HeaderInfoField);
             EXPECT_EQ(1, c.HeaderInfoLines);
         }},
        {"HeaderInfo Name No", "",
         [](auto &c) {
             // With No the line count is 2, the same as the default, whichever field was named.
             EXPECT_EQ(0, c.HeaderInfoField);
             EXPECT_EQ(2, c.HeaderInfoLines);
         }},
        {"HeaderInfo Email Perhaps", "invalid Yes/No parameter",
         [](auto &c) {
             // The field is stored before the second word is judged, so an invalid Yes/No still
             // leaves Email selected.
             EXPECT_EQ(1, c.HeaderInfoField);
             EXPECT_EQ(2, c.HeaderInfoLines);
         }},
        {"HeaderInfo Host Yes", "HeaderInfo has invalid parameter",
         [](auto &c) { EXPECT_EQ(0, c.HeaderInfoField); }},
        {"StripKludges Yes News", "",
         [](auto &c) {
             // A category after the setting limits it to that one; without a category it applies
             // to email, news and lists together. An unknown category changes nothing.
             EXPECT_EQ(StripKludgesKind::No, c.StripKludgesEmail);
             EXPECT_EQ(StripKludgesKind::Yes, c.StripKludgesNews);
             EXPECT_EQ(StripKludgesKind::No, c.StripKludgesList);
         }},
        {"StripKludges Some", "",
         [](auto &c) {
             EXPECT_EQ(StripKludgesKind::Some, c.StripKludgesEmail);
             EXPECT_EQ(StripKludgesKind::Some, c.StripKludgesNews);
             EXPECT_EQ(StripKludgesKind::Some, c.StripKludgesList);
         }},
        {"StripKludges Yes Groups", "unknown StripKludges category",
         [](auto &c) { EXPECT_EQ(StripKludgesKind::No, c.StripKludgesEmail); }},
    });
    // "Maybe" counts as No and still applies to all three.
    auto applied = Apply({"StripKludges Yes", "StripKludges Maybe"});
    // The warning carries number 2 because the bad word is in the second line passed to Apply. All
    // three settings were Yes after the first line, so the checks below show that they were really
    // set back to No.
    EXPECT_EQ(Warning("unknown StripKludges setting", 2), applied.warnings);
    EXPECT_EQ(StripKludgesKind::No, applied.config.StripKludgesEmail);
    EXPECT_EQ(StripKludgesKind::No, applied.config.StripKludgesNews);
    EXPECT_EQ(StripKludgesKind::No, applied.config.StripKludgesList);
    // An invalid category or KillOrigin keeps the earlier value.
    applied = Apply({"JunkCategory None", "JunkCategory x", "KillOrigin Yes", "KillOrigin x"});
    EXPECT_EQ(qv::JunkCategoryKind::None, applied.config.JunkCategory);
    EXPECT_EQ(qv::KillOriginKind::Yes, applied.config.KillOrigin);
}

// A directory gets a closing slash unless it already ends in a slash or a backslash. A log file
// name without a directory is placed in the program's directory, which is /prog/ here, while an
// empty name stays empty.
TEST(ConfigSettings, DirectoriesAndLogFile) {
    std::string d79(79, 'd');
    RunRows({
        {"InboundDir /fido/in", "", [](auto &c) { EXPECT_EQ("/fido/in/", c.InboundDir); }},
        {"OutboundDir c:\\fido\\out\\", "",
         [](auto &c) { EXPECT_EQ("c:\\fido\\out\\", c.OutboundDir); }},
        {"NetmailDir /n", "", [](auto &c) { EXPECT_EQ("/n/", c.NetmailDir); }},
        {"SoupDir /s/", "", [](auto &c) { EXPECT_EQ("/s/", c.SoupDir); }},
        {"TempDir /t", "", [](auto &c) { EXPECT_EQ("/t/", c.TempDir); }},
        {"DecodeDir /dec ALL", "",
         [](auto &c) {
             // The second word only has to begin with "all", in either case, which is why
             // "allfiles" in the next row turns DecodeAll on as well.
             EXPECT_EQ("/dec/", c.DecodeDir);
             EXPECT_TRUE(c.DecodeAll);
         }},
        {"DecodeDir /dec allfiles", "", [](auto &c) { EXPECT_TRUE(c.DecodeAll); }},
        {"DecodeDir /dec  ALL", "invalid DecodeDir parameter",
         [](auto &c) {
             // One blank ends the directory. With two, the parameter itself starts with a blank
             // and no longer matches ALL, but the directory has been stored by then.
             EXPECT_EQ("/dec/", c.DecodeDir);
             EXPECT_FALSE(c.DecodeAll);
         }},
        {"DecodeDir /dec", "", [](auto &c) { EXPECT_FALSE(c.DecodeAll); }},
        {"LogFile quorvale.log", "", [](auto &c) { EXPECT_EQ("/prog/quorvale.log", c.LogFile); }},
        {"LogFile /var/log/q.log", "", [](auto &c) { EXPECT_EQ("/var/log/q.log", c.LogFile); }},
        {"LogFile", "", [](auto &c) { EXPECT_EQ("", c.LogFile); }},
    });
    // Paths hold at most 79 characters. A directory of 79 has no room for the closing slash and is
    // stored without it, while one of 78 gets it and is then exactly full. For the log file,
    // "/prog/" takes 6 characters, which leaves 73 for the name.
    auto applied = Apply({"InboundDir " + d79, "SoupDir " + d79.substr(1), "LogFile " + d79});
    EXPECT_EQ(d79, applied.config.InboundDir);
    EXPECT_EQ(d79.substr(1) + "/", applied.config.SoupDir);
    EXPECT_EQ("/prog/" + d79.substr(0, 73), applied.config.LogFile);
    // DecodeAll is reset by every DecodeDir line.
    applied = Apply({"DecodeDir /a ALL", "DecodeDir /b"});
    EXPECT_FALSE(applied.config.DecodeAll);
}

TEST(ConfigSettings, LaterLineWinsAndUnknownKeywords) {
    auto applied = Apply({"LineWidth 80", "LINEWIDTH 90", "  LineWidth 100", "Frobnicate 1"});
    EXPECT_EQ(90, applied.config.LineWidth);
    EXPECT_EQ(Warning("unknown keyword", 3) + Warning("unknown keyword", 4), applied.warnings);
}

}  // namespace
