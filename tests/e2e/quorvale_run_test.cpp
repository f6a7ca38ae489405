// quorvale_run_test.cpp - the gateway's run as an operator sees it: command
// line and usage text, validation messages and exit codes, the directory
// test, the log file and the check command.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "common/soup_lock.h"
#include "quorvale_node.h"

namespace {

using qvtest::Banner;
using qvtest::QuorvaleNode;
using qvtest::RunProgram;

// Compared as a whole with standard output, so a change to a single blank in the program's usage
// text has to be made here as well.
const char *const kUsage =
    "Usage: (all commands & options can be abbreviated to their first letter)\n"
    "\n"
    "quorvale import      import mail from Internet -> Fidonet\n"
    "quorvale export      export mail from Fidonet -> Internet\n"
    "quorvale pack        pack mailinglist user files\n"
    "quorvale check       reads & checks all configuration files\n"
    "\n"
    "Commandline options:\n"
    "\n"
    "/pkt=<dir>           export *.pkt for gateway in directory\n"
    "/config=<filename>   use <filename> as configuration file\n"
    "/test                don't delete mail/files after processing\n"
    "/verbose             display from/to information for every mail\n"
    "/global              display global statistics rather than per file\n";

// The closing line of a successful check. It goes to standard error, and to the log file if there
// is one.
const char *const kChecked = "Configuration checked. Nothing more to do.\n";

// All rows share one node, so a row must not leave files behind that change a later one. When
// several commands are given the last one counts: "import export" exports, and "e i" imports.
// /pkt= is accepted with export only and needs a value.
TEST(QuorvaleRun, CommandLine) {
    QuorvaleNode node;
    struct Row {
        std::vector<std::string> args;
        int exitCode;
        std::string err;  // standard error; usage rows print the usage text instead
    } rows[] = {
        {{}, 255, ""},
        {{"/test"}, 255, ""},
        {{"frobnicate"}, 255, ""},
        {{"check", "extra"}, 255, ""},
        {{"check", "/x"}, 255, ""},
        {{"check", "/c"}, 255, ""},
        {{"import", "/pkt=" + node.tmp / "out"}, 255, ""},
        {{"check", "/p=" + node.tmp / "out"}, 255, ""},
        {{"export", "/pkt="}, 255, ""},
        {{"check"}, 0, kChecked},
        {{"C"}, 0, kChecked},
        {{"cHeCk", "/T", "-verbose", "/g", "-V", "/global", "/TEST"}, 0, kChecked},
        {{"import", "export"}, 0,
         "Exporting from ?UT/?LO to Soup\nNo outbound messages found. Nothing to do.\n"},
        {{"e", "i"}, 0, "Importing from Soup to PKT\nNo AREAS found. Nothing to do.\n"},
        {{"i", "p"}, 0, "No lists are configured; cannot PACK\n"},
        {{"p"}, 0, "No lists are configured; cannot PACK\n"},
        {{"EXPORT", "/P=" + node.tmp / "out"},
         0,
         "Exporting from PKT to Soup\nNo outbound messages found. Nothing to do.\n"},
    };
    for (const auto &row : rows) {
        std::string trace;
        for (const auto &a : row.args) trace += a + " ";
        SCOPED_TRACE(trace);
        // Run appends the configuration option to every row, so even the row without arguments
        // starts the program with one argument, but with no command.
        auto r = node.Run(row.args);
        EXPECT_EQ(row.exitCode, r.exitCode);
        // The verbose forms of check add the "+ " lines of the summary.
        std::string err, line;
        // The summary is filtered out line by line, so that the verbose row can expect the same
        // text as a plain check. getline drops the line break, which is put back for each line
        // kept.
        std::istringstream lines(r.err);
        while (std::getline(lines, line)) {
            if (line.rfind("+ ", 0) != 0) err += line + "\n";
        }
        EXPECT_EQ(row.err, err);
        // A difference means summary lines were removed; they must then stand at the very start of
        // standard error, gateway address first.
        if (r.err != err) {
            EXPECT_EQ(0u, r.err.find("+ Gateway address: ")) << r.err;
        }
        // A run that read its configuration names the file.
        EXPECT_EQ(Banner() + (row.exitCode == 255 ? kUsage
                                                  : "Configuration file " + node.ConfigPath() + "\n"),
                  r.out);
    }
}

// The program is started directly here because Run would add a /config= option of its own beside
// the one being tested.
TEST(QuorvaleRun, ConfigOptionForms) {
    QuorvaleNode node;
    // Without Run nothing else writes the configuration file.
    node.Write();
    for (const std::string option : {"/config=", "-CONFIG=", "/c=", "-C="}) {
        SCOPED_TRACE(option);
        // An environment entry without "=" removes the variable, so a TEMP set on the test machine
        // has no influence.
        auto r = RunProgram(qvtest::QuorvalePath(), {"check", option + node.ConfigPath()},
                            node.tmp.path(), {"TEMP"});
        EXPECT_EQ(0, r.exitCode);
        EXPECT_EQ(kChecked, r.err);
    }
}

// The node only supplies a temporary folder here; its configuration is never written. All three
// cases end with 1, while usage errors and missing directories give 255.
TEST(QuorvaleRun, UnreadableConfiguration) {
    QuorvaleNode node;
    auto r = RunProgram(qvtest::QuorvalePath(), {"check", "/config=" + node.tmp / "none.cfg"},
                        node.tmp.path());
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ("Error: can't read " + node.tmp / "none.cfg" + "\n", r.err);
    // A name without a directory is looked up next to the program.
    r = RunProgram(qvtest::QuorvalePath(), {"check", "/config=qv-no-such.cfg"}, node.tmp.path());
    EXPECT_EQ(1, r.exitCode);
    std::string program = qvtest::QuorvalePath();
    // Everything up to and including the last slash is kept, so "/a/b/quorvale" gives "/a/b/".
    // Without a slash, npos + 1 wraps to 0 and the prefix is empty.
    EXPECT_EQ("Error: can't read " + program.substr(0, program.rfind('/') + 1) + "qv-no-such.cfg\n",
              r.err);
    // A directory given as configuration file.
    r = RunProgram(qvtest::QuorvalePath(), {"check", "/config=" + node.tmp / "in"},
                   node.tmp.path());
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ("Error: can't read " + node.tmp / "in" + "\n", r.err);
}

// Validation stops at the first failure, in the order address, mappings, mailer type, directories.
// Rows that break two things at once, such as "mailer before directories", fix that order: the
// earlier check has to be the one reported.
TEST(QuorvaleRun, ValidationInOrder) {
    struct Row {
        const char *name;
        // Keywords whose lines are dropped from the valid configuration, and whole lines appended
        // to it. "invalid mailer" removes nothing: the bad line at the end cancels the valid
        // MailerType before it.
        std::vector<std::string> remove, add;
        const char *message;
        // Null where the added line itself is accepted. A line that warns must be the last one
        // added, because the expected number is that of the last line.
        const char *warning = nullptr;  // at the added line
    } rows[] = {
        {"no address", {"FidoAddr"}, {}, "no valid gateway Fido-address"},
        {"zone 0", {"FidoAddr"}, {"FidoAddr 0:292/854"}, "no valid gateway Fido-address"},
        {"no zone",
         {"FidoAddr"},
         {"FidoAddr 5020/1234"},
         "no valid gateway Fido-address",
         "invalid FTN address"},
        {"node with letters",
         {"FidoAddr"},
         {"FidoAddr 2:5020/12x4"},
         "no valid gateway Fido-address",
         "invalid FTN address"},
        {"address before mappings", {"FidoAddr", "AddrMap"}, {}, "no valid gateway Fido-address"},
        {"no mappings", {"AddrMap"}, {}, "no address mappings"},
        {"no mailer", {"MailerType"}, {}, "no valid mailer type"},
        {"invalid mailer",
         {},
         {"MailerType FrontDoor"},
         "no valid mailer type",
         "invalid mailer type"},
        {"mailer before directories", {"MailerType", "SoupDir"}, {}, "no valid mailer type"},
        {"no inbound", {"InboundDir"}, {}, "required directories not"},
        {"no soup", {"SoupDir"}, {}, "required directories not"},
        {"binkley without outbound", {"OutboundDir"}, {}, "required directories not"},
        {"arcmail without netmail",
         {"NetmailDir"},
         {"MailerType ArcMail"},
         "required directories not"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QuorvaleNode node;
        // Removing has to come first, since Remove matches by keyword and would also drop a line
        // just added.
        for (const auto &k : row.remove) node.Remove(k);
        for (const auto &l : row.add) node.lines.push_back(l);
        auto r = node.Run({"check"});
        EXPECT_EQ(1, r.exitCode);
        std::string warning =
            row.warning ? "Warning: " + std::string(row.warning) + " in line " +
                              std::to_string(node.lines.size()) + " of " + node.ConfigPath() +
                              "\n\n"
                        : "";
        // The program completes each message with " defined in" and the file, which is why the
        // directory rows end in "not".
        EXPECT_EQ(warning + "Error: " + row.message + " defined in " + node.ConfigPath() + "\n",
                  r.err);
    }
}

TEST(QuorvaleRun, MailerDecidesWhichDirectoriesAreNeeded) {
    {
        QuorvaleNode node;  // ArcMail: no outbound needed, a missing one is not tested
        node.Remove("OutboundDir");
        node.Remove("MailerType");
        node.lines.push_back("MailerType ArcMail");
        EXPECT_EQ(0, node.Run({"check"}).exitCode);
        // Nothing creates "gone", so success shows that ArcMail leaves the outbound directory
        // untested even when it is configured.
        node.lines.push_back("OutboundDir " + node.tmp / "gone/out");
        EXPECT_EQ(0, node.Run({"check"}).exitCode);
    }
    {
        QuorvaleNode node;  // Binkley: no netmail directory needed nor tested
        node.Remove("NetmailDir");
        EXPECT_EQ(0, node.Run({"check"}).exitCode);
        // The same for Binkley: a configured netmail directory that does not exist is no error.
        node.lines.push_back("NetmailDir " + node.tmp / "gone/net");
        EXPECT_EQ(0, node.Run({"check"}).exitCode);
    }
}

// A directory that is configured but missing ends with 255 and names path and keyword; one that is
// not configured at all ends with 1 in validation.
TEST(QuorvaleRun, MissingDirectoriesInOrder) {
    struct Row {
        const char *keyword;
        // NetmailDir needs ArcMail, because with Binkley that directory is not tested and the run
        // would succeed.
        const char *mailer;
    } rows[] = {
        {"TempDir", "Binkley"},    {"InboundDir", "Binkley"}, {"OutboundDir", "Binkley"},
        {"NetmailDir", "ArcMail"}, {"SoupDir", "Binkley"},    {"DecodeDir", "Binkley"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.keyword);
        QuorvaleNode node;
        node.Remove("MailerType");
        // Drops the node's valid line so that the missing path is the only value. The node has no
        // DecodeDir line, so for that row nothing is removed.
        node.Remove(row.keyword);
        node.lines.push_back(std::string("MailerType ") + row.mailer);
        node.lines.push_back(std::string(row.keyword) + " " + node.tmp / "gone/sub");
        // Every later directory is missing too: the first one in order is named.
        node.lines.push_back("LogFile " + node.tmp / "q.log");
        auto r = node.Run({"check"});
        EXPECT_EQ(255, r.exitCode);
        EXPECT_EQ("FATAL ERROR: subdirectory " + node.tmp / "gone/sub" + " (" + row.keyword +
                      ") does not exist\n",
                  r.err);
        EXPECT_FALSE(qvtest::FileExists(node.tmp / "q.log"));  // the log opens later
    }
    // The first missing directory wins.
    QuorvaleNode node;
    // A later line replaces the value of an earlier one, so these two override the node's existing
    // directories. Both are missing, but only InboundDir may be reported.
    node.lines.push_back("InboundDir " + node.tmp / "x/in");
    node.lines.push_back("SoupDir " + node.tmp / "x/soup");
    auto r = node.Run({"check"});
    EXPECT_EQ("FATAL ERROR: subdirectory " + node.tmp / "x/in" + " (InboundDir) does not exist\n",
              r.err);
}

TEST(QuorvaleRun, TempDirFromEnvironment) {
    QuorvaleNode node;
    node.Remove("TempDir");
    // Run takes TEMP out of the environment unless the test passes a value, so the result does not
    // depend on the machine.
    auto r = node.Run({"check"});  // neither TEMP nor a TempDir line
    EXPECT_EQ(255, r.exitCode);
    // The two blanks are intended: the empty path is printed between them.
    EXPECT_EQ("FATAL ERROR: subdirectory  (TempDir) does not exist\n", r.err);
    // The caller's entries come after the removals that Run puts in front, so this value takes
    // effect.
    r = node.Run({"check"}, {"TEMP=" + node.tmp / "temp"});
    EXPECT_EQ(0, r.exitCode);
    r = node.Run({"check"}, {"TEMP=" + node.tmp / "nothere"});
    EXPECT_EQ(255, r.exitCode);
    EXPECT_EQ("FATAL ERROR: subdirectory " + node.tmp / "nothere" + " (TempDir) does not exist\n",
              r.err);
    // A TempDir line overrides TEMP.
    node.lines.push_back("TempDir " + node.tmp / "temp");
    // TEMP still names a missing directory, so the run can only succeed through the TempDir line.
    EXPECT_EQ(0, node.Run({"check"}, {"TEMP=" + node.tmp / "nothere"}).exitCode);
}

// The node has no DecodeDir line. An empty directory would fail the test, as TempDir does above,
// so success depends on the default.
TEST(QuorvaleRun, DecodeDirDefaultsToInbound) {
    QuorvaleNode node;
    node.Remove("InboundDir");
    node.lines.push_back("InboundDir " + node.tmp / "in");
    EXPECT_EQ(0, node.Run({"check"}).exitCode);  // DecodeDir = in/, which exists
}

TEST(QuorvaleRun, LogFileHeader) {
    QuorvaleNode node;
    node.lines.push_back("LogFile " + node.tmp / "q.log");
    // Causes a warning on standard error, which the exact comparison of the log below must not
    // find there.
    node.lines.push_back("Bogus line");
    auto r = node.Run({"check"});
    ASSERT_EQ(0, r.exitCode);
    // Two blanks separate version and weekday. Seconds may start with 6 to allow for a leap
    // second. Every part of the date has a fixed width, which the size comparison below relies on.
    std::regex header(
        "--- Quorvale-Linux v1\\.05  (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [0-3][0-9]-"
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-[0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9]\n");
    std::string log = qvtest::ReadFile(node.tmp / "q.log");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, header)) << log;
    EXPECT_EQ(0, m.position(0));          // a new log starts with the header, no empty line
    EXPECT_EQ(m.str(0) + kChecked, log);  // warnings are not logged
    // A log with content gets an empty line before the next header.
    node.Run({"check"});
    std::string twice = qvtest::ReadFile(node.tmp / "q.log");
    // Both headers have the same length even if the clock moved on, so two runs give twice the
    // size plus one byte for the empty line. For a log of 100 bytes that is 201. It is an ASSERT
    // because substr below throws if the text is too short.
    ASSERT_EQ(log.size() * 2 + 1, twice.size());
    EXPECT_EQ(log + "\n", twice.substr(0, log.size() + 1));
    // The second header is matched by pattern, not compared with the first, as its time may
    // differ.
    EXPECT_TRUE(std::regex_search(twice.substr(log.size() + 1), header));
}

// A directory cannot be opened for writing. The run goes on without a log, and standard error
// holds the usual closing line and nothing about the failure.
TEST(QuorvaleRun, UnwritableLogIsIgnored) {
    QuorvaleNode node;
    node.lines.push_back("LogFile " + node.tmp / "in");  // a directory
    auto r = node.Run({"check"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(kChecked, r.err);
}

}  // namespace

namespace {

// Import, export and pack give up with their own exit code while another holder has the SOUP
// folder, and work again once it is free.
TEST(QuorvaleRun, SecondRunOnTheSoupFolderIsRefused) {
    QuorvaleNode node;
    // Addressed to the user in the node's AddrMap line, so the import at the end has a known
    // recipient.
    const std::string mail = "From: a@example.org\nTo: joe@example.com\nSubject: s\n\nText\n";
    qvtest::WriteFile(node.tmp / "soup/AREAS", "00000001\tEmail\tbn\n");
    qvtest::WriteFile(node.tmp / "soup/00000001.MSG", qvtest::SoupBinaryRecords({mail}));
    {
        qv::SoupFolderLock held;  // as kerlo holds it while it fetches
        // Must succeed before the loop: without the lock the first import would run and use up the
        // files that the later checks look for.
        ASSERT_EQ(qv::SoupLockResult::Locked, held.Acquire(node.tmp / "soup"));
        for (const char *command : {"import", "export", "pack"}) {
            SCOPED_TRACE(command);
            auto r = node.Run({command});
            EXPECT_EQ(qv::kExitLocked, r.exitCode);
            EXPECT_EQ("Error: the SOUP folder " + node.tmp / "soup/" +
                          " is in use by another run; try again later\n",
                      r.err);
        }
        // A refused import must leave the packet as it was, index and message file alike, for the
        // next run.
        EXPECT_TRUE(qvtest::FileExists(node.tmp / "soup/AREAS"));
        EXPECT_TRUE(qvtest::FileExists(node.tmp / "soup/00000001.MSG"));
        EXPECT_EQ(0, node.Run({"check"}).exitCode);  // reads nothing of the SOUP folder
    }
    // The lock ended with the block above. The same command on the same files now succeeds and
    // removes AREAS, so the lock alone caused the refusals.
    auto r = node.Run({"import"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_FALSE(qvtest::FileExists(node.tmp / "soup/AREAS"));
}

}  // namespace
