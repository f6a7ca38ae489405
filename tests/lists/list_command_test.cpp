// list_command_test.cpp - subscribe, unsubscribe and changepass on lists
// with and without password, member statuses, the administrative reply
// (headers, templates, placeholders) and list files that are hard to
// append to or fail.

#include "lists/list_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <regex>
#include <string>

#include "lists/list_fixture.h"
#include "lists/list_members.h"
#include "lists/list_reply.h"
#include "lists/list_session.h"
#include "lists/list_template.h"
#include "lists/mail_list.h"
#include "support/tmpfs_mount.h"

namespace {

using qv::ListCommand;
using qvtest::BodyOf;
using qvtest::HeaderOf;
using qvtest::ListFixture;
using qvtest::Record;

// The sender every command test uses unless it passes another address; Command always pairs the
// address with kName, even for a different sender.
constexpr const char *kAnn = "ann@example.org";
constexpr const char *kName = "Ann Other";

// Matches only the start of the subject, with rfind at position 0 as a starts-with test. Whatever
// is neither a subscribe nor an unsubscribe becomes ChangePass, so a misspelt subject in a table
// row runs changepass instead of failing here.
ListCommand CommandOf(const std::string &subject) {
    if (subject.rfind("subscribe", 0) == 0 || subject.rfind("Subscribe", 0) == 0)
        return ListCommand::Subscribe;
    if (subject.rfind("unsubscribe", 0) == 0) return ListCommand::Unsubscribe;
    return ListCommand::ChangePass;
}

// Adds one session, one set of counters and the captured error text to the list fixture. The
// session is built from the inherited run and lasts for the whole test, so several commands in a
// test work on the same session state, as the commands of one import run do.
struct CommandFixture : ListFixture {
    qv::ListSession session{run};
    qv::ImportCounters counters;
    std::string err;  // standard error of the last command

    // One command, and its reply written as at the end of a message file.
    void Command(qv::MailList &list, const std::string &subject, const std::string &from = kAnn) {
        // The capture spans both the command and the flush, so err also holds what syncing the
        // list file reports. GoogleTest allows only one stderr capture at a time; a test that
        // captures for itself must therefore call HandleListCommand directly and not through
        // Command.
        testing::internal::CaptureStderr();
        qv::HandleListCommand(session, list, CommandOf(subject), Message(from, subject, kName),
                              counters);
        // Replies are held back until the list file is synced. Without this call Replies() would
        // find nothing after a command that changed the list.
        session.Flush(counters);
        err = testing::internal::GetCapturedStderr();
    }
    // Gives everything behind the "ListUsers" line, whose text and line end make up the 10 skipped
    // characters. The line has to be in the file when this is called.
    std::string Users() {
        std::string file = ListFile();
        return file.substr(file.find("ListUsers\n") + 10);
    }
};

// Each row runs one command on a fresh list and checks the reply, the user section and the member
// count, both in memory and after reading the file again. Records are not edited in place beyond
// their marker: "changepass x new" turns the old record's marker into '*' and appends a new
// record. A refused command leaves the section as it was.
TEST_F(CommandFixture, CommandsChangeTheUserFileAndAnswer) {
    const std::string member = Record(kAnn, kName, 1);
    const std::string withPw = Record(kAnn, kName, 1, "pw");
    const std::string pwList = "ListPassword secret\n";
    // The reply column names the template expected to answer, and members counts active records of
    // whatever status, so a blacklisted address (status 3) still counts as 1. The password rows
    // also pin the parsing: "822feb80" is accepted where its upper-case form is not, and a tab or
    // two blanks separate words as well as one blank does.
    struct Row {
        std::string settings, users, subject, reply, after;
        long members;
    } rows[] = {
        {"", "", "unsubscribe", "SubscribeInfo", "", 0},
        {"", "", "changepass a b", "SubscribeInfo", "", 0},
        {"", "", "subscribe", "Welcome", member, 1},
        {"", member, "Subscribe again", "Welcome", member, 1},
        {"", member, "unsubscribe", "GoodBye", Record(kAnn, kName, 1, "", '*'), 0},
        {"", withPw, "changepass x new", "NewPassword",
         Record(kAnn, kName, 1, "pw", '*') + Record(kAnn, kName, 1), 1},
        {"", Record(kAnn, kName, 3), "subscribe", "BlackList", Record(kAnn, kName, 3), 1},
        {"", Record(kAnn, kName, 3), "unsubscribe", "BlackList", Record(kAnn, kName, 3), 1},
        {"NewStatus 3\n", "", "subscribe", "BlackList", "", 0},
        {"NewStatus 0\n", "", "subscribe", "Welcome", Record(kAnn, kName, 0), 1},
        {pwList, "", "subscribe", "PasswordInfo", "", 0},
        {pwList, "", "subscribe 822FEB80", "PasswordInfo", "", 0},
        {pwList, "", "subscribe 822feb80", "Welcome", Record(kAnn, kName, 1, "822feb80"), 1},
        {pwList, withPw, "changepass pw", "PasswordInfo", withPw, 1},
        {pwList, withPw, "changepass wrong new", "PasswordInfo", withPw, 1},
        {pwList, withPw, "changepass\tpw  new", "NewPassword",
         Record(kAnn, kName, 1, "pw", '*') + Record(kAnn, kName, 1, "new"), 1},
        {pwList, withPw, "unsubscribe", "PasswordInfo", withPw, 1},
        {pwList, withPw, "unsubscribe pw", "GoodBye", Record(kAnn, kName, 1, "pw", '*'), 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.settings + row.users + row.subject);
        // Every row needs the state of a new run: no loaded lists, an empty soup directory and a
        // blank mail reply state. The reply state has to go together with the directory, since it
        // describes a file that was just removed. The reference called list is taken anew from
        // Load for the same reason.
        run.lists.lists.clear();
        std::filesystem::remove_all(tmp / "soup");
        std::filesystem::create_directory(tmp / "soup");
        run.Reply(qv::ReplyKind::Mail) = {};
        WriteList(row.settings, row.users);
        qv::MailList &list = Load();
        counters = {};
        Command(list, row.subject);
        EXPECT_EQ("", err);
        EXPECT_EQ(row.after, Users());
        EXPECT_EQ(row.members, list.userCount);
        auto replies = Replies();
        // Fatal on purpose, because the next check reads replies[0].
        ASSERT_EQ(1u, replies.size());
        EXPECT_EQ(row.reply + " ann@example.org\n", BodyOf(replies[0]));
        EXPECT_EQ(1, counters.reply);
        // What was written is what the next run finds.
        Load();
        // The count is read from the entry this second Load added, not from list, which only shows
        // what the command did in memory.
        EXPECT_EQ(row.members, run.lists.lists.back().userCount);
    }
}

// The list is loaded once, so every later command must rely on what the earlier ones left in
// memory. The member count goes from 1 to 2 with subscribe, stays 2 with changepass, falls to 1
// with the first unsubscribe and stays there with the second, which is answered as from a
// stranger.
TEST_F(CommandFixture, ChangesAreSeenByLaterCommandsOfTheRun) {
    WriteList("", Record("bob@example.org", "", 1));
    qv::MailList &list = Load();
    Command(list, "subscribe");
    Command(list, "changepass x new");
    qv::ListUser user;
    qv::ListUserPlace place;
    ASSERT_TRUE(qv::FindListUser(list, run.log, kAnn, user, place));
    EXPECT_EQ("", user.password);  // a list without password keeps none
    Command(list, "unsubscribe");
    Command(list, "unsubscribe");
    auto replies = Replies();
    ASSERT_EQ(4u, replies.size());
    EXPECT_EQ("SubscribeInfo ann@example.org\n", BodyOf(replies[3]));
    EXPECT_EQ(1, list.userCount);
    EXPECT_FALSE(qv::FindListUser(list, run.log, kAnn, user, place));
    // Ann leaves two deleted records, one from changepass and one from unsubscribe. The second
    // unsubscribe adds nothing to the file.
    EXPECT_EQ(Record("bob@example.org", "", 1) + Record(kAnn, kName, 1, "", '*') +
                  Record(kAnn, kName, 1, "", '*'),
              Users());
}

TEST_F(CommandFixture, ReplyHeader) {
    run.config.Organization = "Gate Org";
    run.config.TimeZone = "+0100";
    WriteList("", "");
    qv::MailList &list = Load();
    qv::ImportMessage msg = Message(kAnn, "subscribe now", kName);
    // With an organisation on both sides, the sender's goes into Organization and the gateway's
    // into X-MailListOrg.
    msg.organization = "Ann's Org";
    testing::internal::CaptureStderr();
    qv::HandleListCommand(session, list, ListCommand::Subscribe, msg, counters);
    // The same message object is changed between the two commands. The first reply must still show
    // the old values, although both replies are sent only by the one Flush below.
    msg.organization.clear();
    msg.messageId.clear();
    qv::HandleListCommand(session, list, ListCommand::Subscribe, msg, counters);
    session.Flush(counters);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    auto replies = Replies();
    ASSERT_EQ(2u, replies.size());
    const std::string &r = replies[0];
    // A find result of 0 means the reply starts with this text, which fixes the order of the
    // header lines as well as their content.
    EXPECT_EQ(0u, r.find("To: ann@example.org (Ann Other)\nFrom: demo@lists.example (Demo List)\n"
                         "Reply-to: demo@lists.example\nSubject: Re: subscribe now\nDate: "));
    // The time comes from the clock, so only its shape is checked; the zone is the configured one.
    EXPECT_TRUE(std::regex_match(HeaderOf(r, "Date:"),
                                 std::regex("[A-Z][a-z][a-z], [0-9]{2} [A-Z][a-z][a-z] [0-9]{4} "
                                            "[0-9]{2}:[0-9]{2}:[0-9]{2} \\+0100")));
    std::regex id("<admin-[0-9]+-demo@lists\\.example>");
    EXPECT_TRUE(std::regex_match(HeaderOf(r, "Message-ID:"), id));
    EXPECT_NE(std::string::npos,
              r.find("\nIn-Reply-To: <m1@example.org>\nOrganization: Ann's Org\n"
                     "X-MailListOrg: Gate Org\nX-MailServer: Quorvale-Linux v1.05\n\nWelcome"));
    // Without a Message-ID nothing is referred to; the gateway's own
    // organisation stands alone.
    EXPECT_EQ("", HeaderOf(replies[1], "In-Reply-To:"));
    EXPECT_NE(std::string::npos,
              replies[1].find("\nOrganization: Gate Org\nX-MailServer: Quorvale-Linux v1.05\n\n"));
    // Two replies in the same second to the same member and subject differ.
    EXPECT_TRUE(std::regex_match(HeaderOf(replies[1], "Message-ID:"), id));
    EXPECT_NE(HeaderOf(r, "Message-ID:"), HeaderOf(replies[1], "Message-ID:"));
}

TEST_F(CommandFixture, MessageIdNumbers) {
    // Crc32 of address and subject, the time and the run's counter, which
    // grows by 965373151 before each reply.
    qv::MailLists lists;
    // Empty address and subject and a time of 0 contribute nothing, which leaves the bare counter.
    // It is kept in lists, so the calls below see it at two and three times the step.
    uint32_t first = qv::NextListMessageNumber(lists, "", "", 0);
    EXPECT_EQ(965373151u, first);
    EXPECT_EQ(965373151u * 2u, qv::NextListMessageNumber(lists, "", "", 0));
    // The multiplication binds before the exclusive-or. 0xCBF43926 is the well-known CRC-32 check
    // value of "123456789", and 7 is the time passed in.
    EXPECT_EQ(965373151u * 3u ^ 0xCBF43926u ^ 7u,
              qv::NextListMessageNumber(lists, "123456789", "", 7));
}

TEST(ListTemplate, PlaceholdersAreFilledOnceAndWithinTheLine) {
    qv::MailList list;
    list.name = "Demo";
    list.address = "demo@x";
    qv::ListUser member{"ann@x", "", 1, "secret"};
    // The values are a snapshot of list and member. After a change to either they must be made
    // again, as is done below.
    auto values = qv::ListReplyValues(list, member);
    // An empty member name is filled in as nothing, while an area or keeper that is not set shows
    // as "[unknown]".
    EXPECT_EQ("Dear , of Demo (demo@x) in [unknown], kept by [unknown] [unknown]\n",
              qv::FillListTemplate("Dear @YOURNAME@, of @LISTNAME@ (@LISTADDRESS@) in "
                                   "@LISTAREA@, kept by @KEEPERNAME@ @KEEPERADDRESS@\n",
                                   values));
    EXPECT_EQ("@yourname@ ann@x secret\n",
              qv::FillListTemplate("@yourname@ @YOURADDRESS@ @PASSWORD@\n", values));
    // A name that holds a placeholder does not bring the password in.
    member.name = "@PASSWORD@";
    EXPECT_EQ("Hi @PASSWORD@\n",
              qv::FillListTemplate("Hi @YOURNAME@\n", qv::ListReplyValues(list, member)));
    // A piece grows to 255 characters at most: further occurrences stay.
    list.name = std::string(100, 'n');
    values = qv::ListReplyValues(list, member);
    // The line has 47 characters, and each name swaps 10 characters for 100: the first gives 137,
    // the second 227. A third would give 317, beyond 255, so that placeholder stays. The address
    // after it is still tried, and fits because it shortens the line.
    std::string line = "@LISTNAME@ @LISTNAME@ @LISTNAME@ @LISTADDRESS@\n";
    std::string filled = qv::FillListTemplate(line, values);
    EXPECT_EQ(list.name + " " + list.name + " @LISTNAME@ demo@x\n", filled);
    // A longer line is taken in pieces of 127 characters.
    std::string longLine = std::string(120, '.') + "@LISTADDRESS@" + "\n";
    // The first piece takes the 120 dots and 7 characters of the placeholder, the second the rest.
    // Neither holds the whole placeholder, so the line comes back unchanged.
    EXPECT_EQ(longLine, qv::FillListTemplate(longLine, values));
}

TEST_F(CommandFixture, TemplatesMissingOrHuge) {
    WriteList("", "");
    qv::MailList &list = Load();
    // Removed only after Load, so the failure must show up when the reply is made, not when the
    // list is read.
    std::remove((tmp / "Welcome.txt").c_str());
    Command(list, "subscribe");
    EXPECT_EQ("! can't read list template " + tmp / "Welcome.txt" + "; no reply sent\n", err);
    EXPECT_EQ(1, list.userCount);  // the command was carried out all the same
    // 300 * 1024 is 307200 bytes, above the limit of 262144 named in the message.
    qvtest::WriteFile(tmp / "GoodBye.txt", std::string(300 * 1024, 'x'));
    Command(list, "unsubscribe");
    EXPECT_EQ("! list template " + tmp / "GoodBye.txt" +
                  " is larger than 262144 bytes; no reply sent\n",
              err);
    EXPECT_EQ(0, list.userCount);
    // Ann is no member by now, so the next unsubscribe would be answered with SubscribeInfo; that
    // is why this slot is the one emptied. An unset template is silent, unlike a configured file
    // that cannot be read.
    list.templates[static_cast<size_t>(qv::ListTemplate::SubscribeInfo)].reset();
    Command(list, "unsubscribe");
    EXPECT_EQ("", err);  // no template configured: nothing to say
    EXPECT_TRUE(Replies().empty());
    EXPECT_EQ(0, counters.reply);
}

// The whole error text is compared, so the password given in the subject cannot turn up in it
// unnoticed.
TEST_F(CommandFixture, VerboseLineNamesTheTemplateNotThePassword) {
    run.options.verbose = true;
    WriteList("ListPassword secret\n", "");
    qv::MailList &list = Load();
    Command(list, "subscribe 822feb80");
    EXPECT_EQ("\r+ reply from demo@lists.example (Demo List) to ann@example.org (Ann Other): " +
                  tmp / "Welcome.txt" + "\n",
              err);
}

// A new record may only follow a complete one, otherwise its lines would be read as the missing
// lines of the record before. A record is a marker and four more lines: the lone "+" has no
// address, so it becomes "*" with four empty lines and is not counted. A cut record that has an
// address is completed and stays a member.
TEST_F(CommandFixture, AppendingToFilesWithAnAwkwardEnd) {
    struct Row {
        const char *name;
        std::string users;  // after the "ListUsers" line
        bool usersLine;
        std::string after;  // the user section afterwards
        long members;
    } rows[] = {
        {"no line end", Record("bob@x", "", 1, "pw").substr(0, 13), true,
         Record("bob@x", "", 1, "pw") + Record(kAnn, kName, 1), 2},
        {"no ListUsers line", "", false, Record(kAnn, kName, 1), 1},
        {"record cut after its name", "+\nbob@x\nBob\n", true,
         Record("bob@x", "Bob", 1) + Record(kAnn, kName, 1), 2},
        {"record cut after its address, no line end", "+\nbob@x", true,
         Record("bob@x", "", 1) + Record(kAnn, kName, 1), 2},
        {"lone marker", "+\n", true, "*\n\n\n\n\n" + Record(kAnn, kName, 1), 1},
        {"deleted record cut short", "*\nbob@x\n", true, "*\nbob@x\n\n\n\n" +
                                                              Record(kAnn, kName, 1), 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        run.lists.lists.clear();
        qvtest::WriteFile(listPath, Settings() + (row.usersLine ? "ListUsers\n" : "") + row.users);
        qv::MailList &list = Load();
        Command(list, "subscribe");
        EXPECT_EQ(row.members, list.userCount);
        // In the row without a "ListUsers" line this also shows that the command wrote that line,
        // since Users() looks for it.
        EXPECT_EQ(row.after, Users());
        std::string warnings;
        // The first Load may complain about the damaged end; after the command the file must read
        // without a warning.
        Load(&warnings);
        EXPECT_EQ("", warnings);
        EXPECT_EQ(row.members, run.lists.lists.back().userCount);
    }
}

TEST_F(CommandFixture, ListFileThatFails) {
    WriteList("", Record(kAnn, kName, 1));
    qv::MailList &list = Load();
    // The record at the indexed offset is no active record any more: the
    // sender is no member as far as this run can tell.
    std::string changed = ListFile();
    // The marker is searched together with the address, so that no other '+' is hit. One character
    // replaces another, which keeps the record at the offset the run has indexed.
    changed[changed.find("+\n" + std::string(kAnn))] = '*';
    qvtest::WriteFile(listPath, changed);
    Command(list, "unsubscribe");
    EXPECT_EQ("! internal consistency error in file " + listPath + "\n", err);
    EXPECT_EQ(changed, ListFile());
    ASSERT_EQ(1u, Replies().size());
    EXPECT_EQ("SubscribeInfo ann@example.org\n", BodyOf(Replies()[0]));
    // The file has gone: nothing is added and no reply says otherwise.
    std::remove(listPath.c_str());
    Command(list, "subscribe", "new@example.org");
    EXPECT_EQ("! unable to add new user to " + listPath + "\n", err);
    EXPECT_EQ(1u, Replies().size());
    // The count still includes Ann, whose record was changed behind the run's back; a command that
    // fails does not touch it.
    EXPECT_EQ(1, list.userCount);
}

TEST_F(CommandFixture, RepliesWaitForTheListFileToBeSynced) {
    WriteList("", "");
    qv::MailList &list = Load();
    testing::internal::CaptureStderr();
    // Called directly because Command would flush after each one. The members are counted at once,
    // while their replies wait.
    for (const char *from : {"a@x", "b@x", "c@x"})
        qv::HandleListCommand(session, list, ListCommand::Subscribe,
                              Message(from, "subscribe"), counters);
    EXPECT_TRUE(Replies().empty());  // written, not yet synced: nothing announced
    EXPECT_EQ(3, list.userCount);
    session.Flush(counters);
    EXPECT_EQ(3u, Replies().size());
    EXPECT_EQ(3, counters.reply);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST_F(CommandFixture, AListFileThatCannotBeSyncedKeepsItsRepliesBack) {
    WriteList("", "");
    qv::MailList &list = Load();
    // The run opens the list file at its first change and keeps it: here
    // that is a file that takes writes and refuses to be synced.
    std::remove(listPath.c_str());
    // Writing to /dev/null succeeds, but fsync on it fails, which gives a change that was written
    // and cannot be synced. The link is made after Load, which needs the real file.
    std::filesystem::create_symlink("/dev/null", listPath);
    testing::internal::CaptureStderr();
    qv::HandleListCommand(session, list, ListCommand::Subscribe, Message("a@x", "subscribe"),
                          counters);
    session.Flush(counters);
    EXPECT_EQ("! error syncing " + listPath + "; 1 replies to its commands are not sent\n",
              testing::internal::GetCapturedStderr());
    EXPECT_TRUE(Replies().empty());
    EXPECT_EQ(0, counters.reply);
    EXPECT_FALSE(session.FinishFile(counters));  // its message file stays
}

// With SeparateMSG No the reply file is finished with the message file all
// the same: once that file is gone, its replies must be listed.
struct FinishFileFixture : CommandFixture, testing::WithParamInterface<bool> {};

TEST_P(FinishFileFixture, AnnouncesAndSyncsWhatWasWritten) {
    run.config.SeparateMSG = GetParam();
    WriteList("", "");
    qv::MailList &list = Load();
    testing::internal::CaptureStderr();
    qv::HandleListCommand(session, list, ListCommand::Subscribe, Message("a@x", "subscribe"),
                          counters);
    const std::string replies = tmp / "soup/REPLIES";
    // No Flush comes first: FinishFile itself has to sync the list, write the reply and list its
    // file. True means that the message file may go.
    EXPECT_TRUE(session.FinishFile(counters));
    EXPECT_EQ("MAIL0000\tmail\tbn\n", qvtest::ReadFile(replies));  // listed, under its name
    EXPECT_EQ(1u, qvtest::SoupFileMessages(tmp / "soup/MAIL0000.MSG").size());
    EXPECT_TRUE(session.FinishFile(counters));  // nothing new to put on the disk
    // REPLIES cannot be written: the message file must stay.
    const std::string listed = qvtest::ReadFile(replies);
    ASSERT_EQ(0, std::remove(replies.c_str()));
    // A directory of that name cannot be opened for appending, whatever rights the test runs with;
    // taking away write permission would not stop root.
    std::filesystem::create_directory(replies);
    qv::HandleListCommand(session, list, ListCommand::Subscribe, Message("b@x", "subscribe"),
                          counters);
    EXPECT_FALSE(session.FinishFile(counters));
    EXPECT_EQ("Error: can't append to " + replies + "\nError writing to " + replies + "\n",
              testing::internal::GetCapturedStderr());
    std::filesystem::remove(replies);
    qvtest::WriteFile(replies, listed);
    // With REPLIES back as it was, the call succeeds again and adds no further error text.
    EXPECT_TRUE(session.FinishFile(counters));  // a failure is told once
}

INSTANTIATE_TEST_SUITE_P(SeparateMsg, FinishFileFixture, testing::Bool());

TEST_F(CommandFixture, FullDiskLeavesTheFileAsItWas) {
    std::filesystem::create_directory(tmp / "small");
    // The mount has room for a single page of 4096 bytes. Where it cannot be made, the test is
    // skipped, not failed.
    qvtest::TmpfsMount mount(tmp / "small", 4096);
    if (!mount.Error().empty()) GTEST_SKIP() << mount.Error();
    listPath = tmp / "small/list.cfg";
    // A list file that fills its one page exactly.
    std::string padding;
    // Filler lines are 100 characters each and are added while one more leaves the total below
    // 4096. The last line takes the rest, less 2 for the ';' and the line end: with a size of 150
    // the loop stops at 3900, and 44 letters bring the total to 4096.
    size_t size = Settings().size() + std::string("ListUsers\n").size();
    while (size + padding.size() + 100 < 4096) padding += ";" + std::string(98, 'x') + "\n";
    padding += ";" + std::string(4096 - size - padding.size() - 2, 'y') + "\n";
    WriteList(padding, "");
    ASSERT_EQ(4096u, ListFile().size());
    qv::MailList &list = Load();
    std::string before = ListFile();
    Command(list, "subscribe");
    EXPECT_EQ("! unable to add new user to " + listPath + "\n", err);
    // An append that fails halfway must leave no part of a record behind.
    EXPECT_EQ(before, ListFile());
    EXPECT_EQ(0, list.userCount);
    // The soup directory is not on the small mount, so the reply is missing because the command
    // failed, not for want of room.
    EXPECT_TRUE(Replies().empty());
}

}  // namespace
