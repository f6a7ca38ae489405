// quorvale_config_warnings_test.cpp - every configuration warning as the
// operator sees it from `quorvale check`: the exact text, the line number
// and the file, each followed by one empty line, on standard error only.

#include <gtest/gtest.h>

#include "frame/frame_limits.h"
#include "quorvale_node.h"

namespace {

using qvtest::QuorvaleNode;

// One configuration line and the warnings it must cause, in printed order. An empty list is a
// check too: since the whole of standard error is compared, such a line has to pass silently.
struct Row {
    std::string line;
    std::vector<std::string> warnings;
};

// Runs `check` on the node's lines followed by the rows' lines and expects
// exactly the rows' warnings, in order, with their line numbers.
void ExpectWarnings(const std::vector<Row> &rows) {
    QuorvaleNode node;
    std::string expected;
    for (const auto &row : rows) {
        // The line is added before its warnings are built, so lines.size() is its own number
        // counted from 1. A row with two warnings repeats the same number. This holds only while
        // each row is a single line without a line break.
        node.lines.push_back(row.line);
        for (const auto &w : row.warnings)
            expected += "Warning: " + w + " in line " + std::to_string(node.lines.size()) + " of " +
                        node.ConfigPath() + "\n\n";
    }
    // All rows go through one run, so they share a configuration: a row must not make it fail
    // validation, which would end the run with 1 and replace the closing message.
    auto r = node.Run({"check"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(expected + "Configuration checked. Nothing more to do.\n", r.err);
}

// These rows pin down how a line is split. The keyword has to start in the first column and be
// followed by a blank, so two leading blanks or a tab make it unknown, while its case does not
// matter. The value is taken literally: "Yes " with a trailing blank is not Yes.
TEST(QuorvaleConfigWarnings, LineRulesAndValueParsers) {
    ExpectWarnings({
        {"Frobnicate 1", {"unknown keyword"}},
        {"  LineWidth 80", {"unknown keyword"}},
        {"LineWidth\t80", {"unknown keyword"}},
        {"linewidth 80", {}},
        {"; LineWidth x", {}},
        {"", {}},
        {"FidoAddr 2:292", {"invalid FTN address"}},
        {"FidoAddr 2:292/854", {}},
        {"Alias no-at-sign Some One", {"invalid email address"}},
        {"MapFidoOrg Yes ", {"invalid Yes/No parameter"}},
        {"BaseZone two", {"invalid number"}},
        {"ImportLimit x", {"invalid number"}},
    });
}

// "LineWidth abc" gives two warnings because the range check still runs after the number failed to
// parse. "DecodeDir /x  ALL" differs from the accepted form by its second blank. The accepted
// DecodeDir row names /tmp because the directory has to exist: a missing one ends the run with
// 255.
TEST(QuorvaleConfigWarnings, SingleValueKeywords) {
    ExpectWarnings({
        {"HeaderInfo Email", {"HeaderInfo misses parameter"}},
        {"HeaderInfo Host Yes", {"HeaderInfo has invalid parameter"}},
        {"HeaderInfo Email Yes", {}},
        {"ImportLimit 500", {"limit too small"}},
        {"MaxPKTSize 2", {"limit too small"}},
        {"LineWidth abc", {"invalid number", "line width too small"}},
        {"LineWidth 200", {"line width too large"}},
        {"OwnOrgAction drop", {"invalid action"}},
        {"JunkAction move", {}},
        {"JunkCategory Spam", {"invalid category"}},
        {"StripKludges Maybe", {"unknown StripKludges setting"}},
        {"StripKludges Yes Groups", {"unknown StripKludges category"}},
        {"KillOrigin sometimes", {"invalid KillOrigin parameter"}},
        {"MailerType Binkley", {}},
        {"DecodeDir /x  ALL", {"invalid DecodeDir parameter"}},
        {"DecodeDir /tmp ALL", {}},
        {"AttachMail strip", {"invalid action"}},
        {"AttachNews strip", {"invalid action"}},
        {"EncodeFormat base64", {"invalid format"}},
        {"ExportMaxTo lots", {"invalid number"}},
    });
}

// Personal reports itself as obsolete before its parameters are looked at, so without a name it
// warns twice. MailingList needs three values, hence the same warning for one and for two. "5-2"
// fails as a range because it runs backwards.
TEST(QuorvaleConfigWarnings, TableKeywords) {
    ExpectWarnings({
        {"AddrMap 2:292/854.2", {"AddrMap misses parameter"}},
        {"Personal 2:292/854.3 Max Mustermann", {"obsolete keyword Personal"}},
        {"Personal 2:292/854.3", {"obsolete keyword Personal", "Personal misses parameter"}},
        {"FidoDomain 1-6", {"FidoDomain misses parameter"}},
        {"FidoDomain x-y fidonet.org", {"FidoDomain has invalid parameter"}},
        {"CharSetMap ibm437", {"CharSetMap misses parameter"}},
        {"QuoteChar >", {"QuoteChar misses parameter"}},
        {"QuoteChar > 5-2", {"QuoteChar has invalid parameter"}},
        {"AreaMap FIDO.GER", {"AreaMap misses parameter"}},
        {"AreaMap FIDO.GER de.fido both", {"unknown direction"}},
        {"Route 2:292/100", {"Route misses parameter"}},
        {"Route 2:292/100 u@g.example SUBJ=two words", {"Route has too many parameters"}},
        {"Route 2:292/100 u@g.example pw extra", {"Route has invalid parameter"}},
        {"Alias someone@example.com", {"Alias misses parameter"}},
        {"MailingList AREA", {"MailingList misses parameter"}},
        {"MailingList AREA l@x.org", {"MailingList misses parameter"}},
    });
}

// An include that cannot be read prints an "Error:" line but leaves the exit code at 0, unlike an
// unreadable main configuration, which ends with 1.
TEST(QuorvaleConfigWarnings, IncludeErrorsAndGuards) {
    QuorvaleNode node;
    // The main file does not exist yet; only its path is needed here, and Run writes it before the
    // program starts.
    qvtest::WriteFile(node.tmp / "loop.cfg", "Include " + node.ConfigPath() + "\n");
    // The / of the temporary folder binds tighter than +, so the path is complete before it is
    // appended to the keyword.
    node.lines.push_back("Include " + node.tmp / "none.cfg");
    // This is the node's inbound directory: a path that exists but is no file gives the same error
    // as a missing one.
    node.lines.push_back("Include " + node.tmp / "in");
    node.lines.push_back("Include " + node.tmp / "loop.cfg");
    auto r = node.Run({"check"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("Error: can't read " + node.tmp / "none.cfg" + "\nError: can't read " +
                  node.tmp / "in" +
                  "\nWarning: Include loop, file already being read in line 1 of " +
                  node.tmp / "loop.cfg" + "\n\nConfiguration checked. Nothing more to do.\n",
              r.err);
    // Sixteen include levels below the main file are read, the next is not.
    QuorvaleNode deep;
    // Each file includes the next: l1 names l2, and l17 names l18, which is never written. l17
    // does exist, so its refusal can only come from the depth. Were it read, the output would have
    // an error about l18 instead.
    for (int i = 1; i <= 17; i++)
        qvtest::WriteFile(deep.tmp / ("l" + std::to_string(i) + ".cfg"),
                          "Include " + deep.tmp / ("l" + std::to_string(i + 1) + ".cfg") + "\n");
    deep.lines.push_back("Include " + deep.tmp / "l1.cfg");
    r = deep.Run({"check"});
    EXPECT_EQ(0, r.exitCode);
    // The main file includes l1 at level 1, so l16 is level 16 and still read. Its only line asks
    // for level 17 and gets the warning.
    EXPECT_EQ("Warning: Include nested too deeply, file not read in line 1 of " +
                  deep.tmp / "l16.cfg" + "\n\nConfiguration checked. Nothing more to do.\n",
              r.err);
}

TEST(QuorvaleConfigWarnings, TableMaxima) {
    QuorvaleNode node;
    // ListConfig lines name a list file that loads without a warning.
    qvtest::WriteFile(node.tmp / "list.cfg", "ListName demo\nListAddress demo@lists.example\n");
    // The same list file is named again and again, so the table fills with duplicates.
    const std::string listConfig = "ListConfig " + node.tmp / "list.cfg";
    // A line that is valid for its table, the number of entries that fit, and the warning for one
    // more. Personal has a maximum of 0 because it shares the AddrMap table, so its row must stay
    // behind the AddrMap row that fills it.
    struct Max {
        std::string line;
        size_t max;
        const char *warning;
    } tables[] = {
        {"AddrMap 2:2/2 a@b", qv::kMaxAddrMap, "too many AddrMap keywords"},
        {"Personal 2:2/2 n", 0, "too many AddrMap/Personal keywords"},
        {"FidoDomain 2 d", qv::kMaxFidoDomain, "too many FidoDomain keywords"},
        {"CharSetMap a b", qv::kMaxCharSetMap, "too many CharSetMap keywords"},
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
        {listConfig, qv::kMaxListConfig, "too many ListConfig keywords"},
    };
    // Left in place, the node's own mapping would take one slot and the warning would come a line
    // early. Seven lines remain, so with room for N mappings the overflow is at line N + 8 and the
    // Personal line at N + 9.
    node.Remove("AddrMap");  // the table is filled to its maximum below
    std::string expected;
    for (const auto &t : tables) {
        // Fill up to the maximum (AddrMap is already full for Personal).
        for (size_t i = 0; i < t.max; i++) node.lines.push_back(t.line);
        // One line beyond the maximum; its number is taken after it is added.
        node.lines.push_back(t.line);
        std::string at =
            " in line " + std::to_string(node.lines.size()) + " of " + node.ConfigPath() + "\n\n";
        // The obsolete warning comes before the full table is noticed, and both name the same
        // line.
        if (t.line.rfind("Personal", 0) == 0) expected += "Warning: obsolete keyword Personal" + at;
        expected += "Warning: " + std::string(t.warning) + at;
    }
    auto r = node.Run({"check"});
    EXPECT_EQ(0, r.exitCode);
    // The exact comparison also shows that none of the lines that filled the tables caused a
    // warning.
    EXPECT_EQ(expected + "Configuration checked. Nothing more to do.\n", r.err);
}

}  // namespace
