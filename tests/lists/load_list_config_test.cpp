// load_list_config_test.cpp - list configuration files: settings, the
// member index and its warnings, hostile files, test-mode duplicates.

#include "lists/load_list_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "lists/list_fixture.h"
#include "lists/list_members.h"
#include "lists/mail_list.h"

namespace {

using qvtest::ListFixture;
using qvtest::Record;

// Builds a warning as the loader prints it, with a blank line after it. Lines count from 1; the
// tests pass 0 where the file could not be opened.
std::string Warning(const std::string &message, long line, const std::string &file) {
    return "Warning: " + message + " in line " + std::to_string(line) + " of " + file + "\n\n";
}

TEST_F(ListFixture, SettingsAreStoredAndTemplatesResolved) {
    // Covers what must pass without a warning: a comment, an empty line, a keyword in lower case,
    // and a users line with more text behind the keyword.
    qvtest::WriteFile(listPath,
                      "; comment\n\nlistname  Demo List \nListAddress demo@lists.example\n"
                      "ListArea DEMO.LIST\nListPassword secret word\nKeeperName Kim Keeper\n"
                      "KeeperAddress kim@example.org\nWelcome hello.txt\nGoodBye /etc/bye.txt\n"
                      "ListUsersAndMore\n" +
                          Record("ann@example.org", "Ann", 1));
    std::string warnings;
    qv::MailList &list = Load(&warnings);
    EXPECT_EQ("", warnings);
    EXPECT_EQ(listPath, list.file);
    // Both blanks after the keyword are skipped, while the one at the end of the line belongs to
    // the value.
    EXPECT_EQ("Demo List ", list.name);  // the rest of the line, blanks kept
    EXPECT_EQ("demo@lists.example", list.address);
    EXPECT_EQ("DEMO.LIST", list.area.value_or("-"));
    EXPECT_EQ("secret word", list.password);
    EXPECT_EQ("Kim Keeper", list.keeperName.value_or("-"));
    EXPECT_EQ("kim@example.org", list.keeperAddress.value_or("-"));
    // A relative template name is taken from the program folder, which is the temporary folder
    // here; an absolute one stays as written.
    EXPECT_EQ(tmp / "hello.txt", list.Template(qv::ListTemplate::Welcome).value_or("-"));
    EXPECT_EQ("/etc/bye.txt", list.Template(qv::ListTemplate::GoodBye).value_or("-"));
    // A template that is not set has no value at all, which differs from an empty path.
    EXPECT_FALSE(list.Template(qv::ListTemplate::BlackList));
    EXPECT_EQ(1, list.newStatus);
    EXPECT_EQ(1, list.userCount);  // the keyword only has to begin with ListUsers
}

TEST_F(ListFixture, NewStatusIsEightBitsAndAtMostThree) {
    // Worked rows: 258 keeps its low eight bits and gives 2; -1 becomes 255, which is above 3 and
    // falls back to the default 1, as 7 does. Text without digits reads as 0, which is a valid
    // status and so is kept.
    struct Row {
        const char *line;
        int status;
    } rows[] = {{"", 1}, {"NewStatus 3\n", 3}, {"NewStatus 7\n", 1}, {"NewStatus  0\n", 0},
                {"NewStatus -1\n", 1}, {"NewStatus 258\n", 2}, {"NewStatus x\n", 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.line);
        WriteList(row.line, "");
        // Each round adds one more list to the run. Load returns the last one, so the row is
        // compared with its own list.
        EXPECT_EQ(row.status, Load().newStatus);
    }
}

TEST_F(ListFixture, MembersAreIndexedByLetterInFileOrder) {
    std::string users = Record("bob@example.org", "Bob", 1) + Record("ann@example.org", "", 0) +
                        Record("gone@example.org", "", 1, "", '*') +
                        Record("Bert@example.org", "", 2) + Record("1st@example.org", "", 1);
    WriteList("", users);
    std::string warnings;
    qv::MailList &list = Load(&warnings);
    EXPECT_EQ("", warnings);
    EXPECT_EQ(4, list.userCount);  // the deleted record does not count
    // Chain 2 holds both bob and Bert, since the letter case does not matter for the chain. Chain
    // 0 takes 1st, whose address begins with a digit.
    ASSERT_EQ(2u, list.index[2].size());
    ASSERT_EQ(1u, list.index[1].size());
    ASSERT_EQ(1u, list.index[0].size());
    EXPECT_LT(list.index[2][0].offset, list.index[2][1].offset);
    std::vector<std::string> order;
    qv::ForEachListMember(list, run.log, [&](const qv::ListUser &u) { order.push_back(u.address); });
    // The walk goes chain by chain, not through the file from top to bottom: 1st is the last
    // record in the file but comes first. Within chain 2, bob precedes Bert as in the file.
    EXPECT_EQ((std::vector<std::string>{"1st@example.org", "ann@example.org", "bob@example.org",
                                        "Bert@example.org"}),
              order);
}

TEST_F(ListFixture, SectionsWithoutMembers) {
    // No ListUsers line at all, and a ListUsers line at the very end.
    for (std::string tail : {"", "ListUsers"}) {
        SCOPED_TRACE(tail);
        // Settings ends with a line feed but the tail does not, so the second round also checks a
        // keyword that the end of the file cuts off.
        qvtest::WriteFile(listPath, Settings() + tail);
        qv::MailList &list = Load();
        EXPECT_EQ(0, list.userCount);
        // Both files have no members; this flag alone tells a missing section from an empty one.
        EXPECT_EQ(!tail.empty(), list.hasUserSection);
    }
}

TEST_F(ListFixture, RefusedLists) {
    struct Row {
        std::string text;
        std::string warnings;
    } rows[] = {
        {"ListName Demo\nListUsers\n",
         Warning("required list keyword ListName or ListAddress missing", 2, listPath)},
        {"ListAddress a@b\n\n",
         Warning("required list keyword ListName or ListAddress missing", 2, listPath)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        qvtest::WriteFile(listPath, row.text);
        testing::internal::CaptureStderr();
        // Called directly, because Load expects success and returns the last list, which does not
        // exist when the list is refused.
        EXPECT_FALSE(qv::LoadListConfig(run.lists, {run.programDir, false}, listPath));
        EXPECT_EQ(row.warnings, testing::internal::GetCapturedStderr());
    }
    testing::internal::CaptureStderr();
    // The relative name is looked up in the program folder, so the warning shows the full path.
    EXPECT_FALSE(qv::LoadListConfig(run.lists, {run.programDir, false}, "missing.cfg"));
    EXPECT_EQ(Warning("unable to open list configuration file", 0, tmp / "missing.cfg"),
              testing::internal::GetCapturedStderr());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(qv::LoadListConfig(run.lists, {run.programDir, false}, tmp.path()));
    testing::internal::GetCapturedStderr();  // a folder is no list file
    // None of the refusals may leave a half-filled list behind.
    EXPECT_TRUE(run.lists.lists.empty());
}

TEST_F(ListFixture, DamagedUserSectionKeepsTheGoodRecords) {
    // A bad keyword, a stray line between records, and a file that ends
    // after the address line of a record.
    WriteList("Colour blue\n", Record("ann@example.org", "", 1) + "stray\n" +
                                   Record("bob@example.org", "", 1) + "+\ncut@example.org\n");
    std::string warnings;
    qv::MailList &list = Load(&warnings);
    // The line numbers add up like this: nine settings lines, Colour on 10, ListUsers on 11, ann
    // on 12 to 16, the stray line on 17, bob on 18 to 22, and the cut record on 23 and 24.
    EXPECT_EQ(Warning("invalid list configuration keyword", 10, listPath) +
                  Warning("user list contains erroneous line", 17, listPath) +
                  Warning("user list ends in incomplete record", 24, listPath),
              warnings);
    EXPECT_EQ(2, list.userCount);
    // The cut record is not counted as a member. Its marker and the number of lines after the
    // marker, here just the address, are remembered apart from the index.
    EXPECT_EQ('+', list.partial.marker);
    EXPECT_EQ(1, list.partial.linesPresent);
}

TEST_F(ListFixture, BinaryGarbageIsWarnedOnceInAWhile) {
    std::string garbage;
    // The explicit length 4 is needed because the text contains a zero byte, at which the string
    // would otherwise end.
    for (int i = 0; i < 5000; i++) garbage += std::string("\x01\xff\0x", 4) + "\n";
    garbage += std::string(300000, 'z');  // one line longer than the reader's buffer
    WriteList("", garbage + "\n" + Record("ann@example.org", "", 1));
    std::string warnings;
    qv::MailList &list = Load(&warnings);
    EXPECT_NE(std::string::npos,
              warnings.find(Warning("user list contains 4981 more erroneous lines", 5016,
                                    listPath)));
    EXPECT_EQ(1, list.userCount);
    qv::ListUser user;
    qv::ListUserPlace place;
    // Finding ann by reading her record back shows that the offsets stayed right across all the
    // damaged lines.
    EXPECT_TRUE(qv::FindListUser(list, run.log, "ann@example.org", user, place));
}

TEST_F(ListFixture, LongSettingsLinesAndCtrlZ) {
    // A line of 300 characters is read as two lines; a Ctrl-Z ends the file.
    qvtest::WriteFile(listPath, Settings("KeeperName " + std::string(289, 'k') + "\n") +
                                    "ListArea A\x1aListUsers\n" + Record("a@b", "", 1));
    std::string warnings;
    qv::MailList &list = Load(&warnings);
    EXPECT_EQ(Warning("invalid list configuration keyword", 11, listPath), warnings);
    // The first piece has 254 characters; less the 11 of the keyword and its blank, 243 remain for
    // the name.
    EXPECT_EQ(243u, list.keeperName->size());
    // The value stops at the Ctrl-Z in the middle of the line, and the ListUsers behind it is not
    // seen.
    EXPECT_EQ("A", list.area.value_or("-"));
    EXPECT_FALSE(list.hasUserSection);
    EXPECT_TRUE(list.endsAtCtrlZ);
}

TEST_F(ListFixture, ListsChangedBeforeTheRunHoldsTheFolderAreReadAgain) {
    WriteList("", Record("ann@example.org", "", 1));
    Load();
    qv::ListLoadOptions options{run.programDir, false};
    testing::internal::CaptureStderr();
    qv::RefreshLists(run.lists, options);  // unchanged: not read again
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    // Another run appended a member (and left a stray line) meanwhile.
    qvtest::WriteFile(listPath, ListFile() + "stray\n" + Record("bob@example.org", "", 1));
    testing::internal::CaptureStderr();
    qv::RefreshLists(run.lists, options);
    // Nine settings lines, ListUsers on 10 and ann on 11 to 15 put the stray line on 16. The
    // warning proves that the file was read again.
    EXPECT_EQ(Warning("user list contains erroneous line", 16, listPath),
              testing::internal::GetCapturedStderr());
    // Fetched after the refresh, so that the test looks at the list the run now holds and not at a
    // reference from the first load.
    qv::MailList &list = run.lists.lists.front();
    EXPECT_EQ(2, list.userCount);
    qv::ListUser user;
    qv::ListUserPlace place;
    EXPECT_TRUE(qv::FindListUser(list, run.log, "bob@example.org", user, place));
    // A list whose file is gone by then is left out of the run.
    ASSERT_EQ(0, ::unlink(listPath.c_str()));
    testing::internal::CaptureStderr();
    qv::RefreshLists(run.lists, options);
    EXPECT_EQ(Warning("unable to open list configuration file", 0, listPath),
              testing::internal::GetCapturedStderr());
    // The list loaded earlier must not stay in use with an index into a file that no longer
    // exists.
    EXPECT_TRUE(run.lists.lists.empty());
}

// The extension starts at the last dot after the last slash or backslash, and only that part is
// replaced: demo.x.y keeps its .x. A dot in a folder name does not count, and a name without an
// extension gets one added.
TEST(ListDuplicatePath, ExtensionOfTheFileNameOnly) {
    EXPECT_EQ("lists/demo.~LC", qv::ListDuplicatePath("lists/demo.cfg"));
    EXPECT_EQ("lists\\demo.~LC", qv::ListDuplicatePath("lists\\demo.cfg"));
    EXPECT_EQ("./demolist.~LC", qv::ListDuplicatePath("./demolist"));
    EXPECT_EQ("a.d/list.~LC", qv::ListDuplicatePath("a.d/list"));
    EXPECT_EQ("demo.x.~LC", qv::ListDuplicatePath("demo.x.y"));
}

TEST_F(ListFixture, TestModeWorksOnDuplicates) {
    // Must be set before Load, which hands this option to the loader.
    run.options.test = true;
    WriteList("", Record("ann@example.org", "", 1));
    std::string original = ListFile();
    // A duplicate is already there; the comparison further down requires its content to be
    // replaced by that of the list file.
    qvtest::WriteFile(tmp / "demo.~LC", "an older duplicate, much longer than the list file\n");
    std::string warnings;
    // This reference is used only up to the next Load, which adds another list to the same
    // container.
    qv::MailList &first = Load(&warnings);
    EXPECT_EQ("[Test mode: using list config file duplicates *.~LC]\n\n", warnings);
    EXPECT_EQ(tmp / "demo.~LC", first.file);
    EXPECT_EQ(original, qvtest::ReadFile(tmp / "demo.~LC"));
    Load(&warnings);
    EXPECT_EQ("", warnings);  // said once, for the first list
    EXPECT_EQ(original, ListFile());
}

}  // namespace
