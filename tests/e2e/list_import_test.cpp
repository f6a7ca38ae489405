// list_import_test.cpp - the gateway's own mailing lists as a node runs
// them: `quorvale import` of a SOUP packet with a subscribe command and
// postings (the user file, REPLIES, the reply and the copy to the members,
// the posting tossed into the list's area by a real tosser), the order of
// the list file's syncs and the REPLIES listing as strace sees it,
// `quorvale pack` in test mode and for real (its work file synced before
// the rename), and a configuration without lists.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/crashmail_harness.h"
#include "support/soup_replies.h"
#include "support/syscall_trace.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct ListNode : testing::Test {
    qvtest::TempDir dir;
    std::string list;

    void SetUp() override {
        for (const char *d : {"in", "soup", "net", "tmp"}) fs::create_directory(dir / d);
        list = dir / "demo.lst";
        qvtest::WriteFile(list,
                          "; the demo list\nListName Demo List\nListAddress demo@lists.example\n"
                          "ListArea Demo.List\nKeeperAddress keeper@example.net\n"
                          "Welcome " + dir / "welcome.txt" + "\nSubscribeInfo " +
                              dir / "info.txt" + "\nListUsers\n+\nbob@example.org\nBob\n1\n\n");
        qvtest::WriteFile(dir / "welcome.txt", "Welcome to @LISTNAME@, @YOURNAME@.\n");
        qvtest::WriteFile(dir / "info.txt", "Send \"subscribe\" to @LISTADDRESS@ first.\n");
        qvtest::WriteFile(dir / "quorvale.cfg",
                          "FidoAddr 2:292/1\nAddrMap 2:292/100 uucp@example.net Sysop\n"
                          "MailerType ArcMail\nInboundDir " + dir / "in/" + "\nNetmailDir " +
                              dir / "net/" + "\nSoupDir " + dir / "soup/" + "\nTempDir " +
                              dir / "tmp/" + "\nOrganization Demo Node\nListConfig " + list +
                              "\n");
    }
    qvtest::RunResult Quorvale(std::vector<std::string> args) {
        args.push_back("/config=" + (dir / "quorvale.cfg"));
        return qvtest::RunProgram(qvtest::QuorvalePath(), args, dir.path(), {"TZ", "TEMP"});
    }
};

std::string Mail(const std::string &from, const std::string &subject, const std::string &id,
                 const std::string &body) {
    return "From: " + from + "\nTo: Demo List <demo@lists.example>\nSubject: " + subject +
           "\nMessage-ID: <" + id + ">\nDate: Wed, 16 Feb 2000 09:03:07 +0100\n\n" + body;
}

TEST_F(ListNode, ImportSubscribeAndPostings) {
    qvtest::WriteFile(
        dir / "soup/00000001.MSG",
        qvtest::SoupBinaryRecords(
            {Mail("Ann Other <ann@example.org>", "Subscribe", "s1@example.org", "please\n"),
             Mail("Ann Other <ann@example.org>", "Hello list", "p1@example.org",
                  "Hello all,\nAnn\n"),
             Mail("carl@example.org", "Re: subscribe", "p2@example.org", "Me too\n")}));
    qvtest::WriteFile(dir / "soup/AREAS", "00000001\tEmail\tbn\n");
    auto r = Quorvale({"import"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos,
              r.err.find("-> 3 message(s) imported\n"
                         "mail: 0         news: 0         lists: 0        junk: 0    \n"
                         "personal: 0     own org: 0      files: 0        ign/txt: 0    \n"
                         "listmsg: 2      listcmd: 1      reply: 2    \n"))
        << r.err;

    // The new member is in the user file.
    std::string file = qvtest::ReadFile(list);
    EXPECT_EQ("ListUsers\n+\nbob@example.org\nBob\n1\n\n+\nann@example.org\nAnn Other\n1\n\n",
              file.substr(file.find("ListUsers")));

    // A reply, the copy to both members, and the non-member's answer, each
    // in its own file and announced in REPLIES.
    EXPECT_EQ("MAIL0000\tmail\tbn\nMAIL0001\tmail\tbn\nMAIL0002\tmail\tbn\n",
              qvtest::ReadFile(dir / "soup/REPLIES"));
    auto out = qvtest::SoupReplyMessages(dir / "soup/");
    ASSERT_EQ(3u, out.size());
    EXPECT_EQ("ann@example.org (Ann Other)", qvtest::HeaderOf(out[0], "To:"));
    EXPECT_EQ("Re: Subscribe", qvtest::HeaderOf(out[0], "Subject:"));
    EXPECT_EQ("<s1@example.org>", qvtest::HeaderOf(out[0], "In-Reply-To:"));
    EXPECT_EQ("Welcome to Demo List, Ann Other.\n", qvtest::BodyOf(out[0]));

    EXPECT_EQ(0u, out[1].find("Bcc: <ann@example.org>, <bob@example.org>\n"
                              "From: ann@example.org (Ann Other)\n"
                              "Reply-to: demo@lists.example\nSender: demo@lists.example\n"
                              "Errors-To: keeper@example.net\nSubject: Hello list\n"
                              "Date: Wed, 16 Feb 2000 09:03:07 +0100\n"
                              "Message-ID: <p1#example.org-demo@lists.example>\n"
                              "Organization: Demo Node\n"))
        << out[1];
    EXPECT_EQ("Hello all,\nAnn\n", qvtest::BodyOf(out[1]));

    EXPECT_EQ("carl@example.org", qvtest::HeaderOf(out[2], "To:"));
    EXPECT_EQ("Send \"subscribe\" to demo@lists.example first.\n", qvtest::BodyOf(out[2]));

    // The accepted posting goes into the list's area; the refused one and
    // the command do not.
    if (!qvtest::CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
    qvtest::CrashmailSetup setup;
    setup.base = dir / "cm/";
    setup.inbound = dir / "in";
    setup.aka = "2:292/100";
    setup.node = "2:292/1";
    setup.areas = {{"NETMAIL", "MSG", dir / "msg/netmail"},
                   {"BAD", "MSG", dir / "msg/bad"},
                   {"DEMO.LIST", "MSG", dir / "msg/demo"}};
    qvtest::WriteCrashmailPrefs(setup);
    auto tossed = qvtest::CrashmailToss(setup);
    ASSERT_EQ(0, tossed.run.exitCode) << tossed.run.out << tossed.run.err << tossed.log;
    EXPECT_TRUE(qvtest::ReadMsgFolder(dir / "msg/bad").empty()) << tossed.log;
    EXPECT_TRUE(qvtest::ReadMsgFolder(dir / "msg/netmail").empty()) << tossed.log;
    auto area = qvtest::ReadMsgFolder(dir / "msg/demo");
    ASSERT_EQ(1u, area.size()) << tossed.log;
    EXPECT_EQ("Hello list", area[0].header.subject);
    EXPECT_EQ("Ann Other", area[0].header.fromName);
    EXPECT_NE(std::string::npos, area[0].text.find("MSGID: <p1#example.org>"));
    EXPECT_NE(std::string::npos, area[0].text.find("Hello all,\rAnn\r"));
}

TEST_F(ListNode, HostileMessagesLeaveTheListFileSound) {
    // A subscribe from a 10,000-character address with a megabyte subject,
    // and a member's posting with a megabyte subject.
    std::string longAddress = std::string(10000, 'a') + "@example.org";
    std::string bigSubject = "subscribe " + std::string(1 << 20, 'x');
    qvtest::WriteFile(
        dir / "soup/00000001.MSG",
        qvtest::SoupBinaryRecords(
            {Mail("Ann <" + longAddress + ">", bigSubject, "s1@example.org", "please\n"),
             Mail("Bob <bob@example.org>", std::string(1 << 20, 'y'), "p1@example.org",
                  "Hello\n")}));
    qvtest::WriteFile(dir / "soup/AREAS", "00000001\tEmail\tbn\n");
    auto r = Quorvale({"import"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("listmsg: 1      listcmd: 1      reply: 1    \n"))
        << r.err.substr(0, 2000);
    std::string file = qvtest::ReadFile(list);
    EXPECT_NE(std::string::npos, file.find("\n+\n" + longAddress.substr(0, 127) + "\nAnn\n1\n\n"));
    for (const std::string &m : qvtest::SoupReplyMessages(dir / "soup/")) {
        std::istringstream lines(m.substr(0, m.find("\n\n")));
        for (std::string line; std::getline(lines, line);) EXPECT_GT(200u, line.size());
    }
    // The list file loads again without a word.
    r = Quorvale({"check"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("Configuration checked. Nothing more to do.\n", r.err);
}

TEST_F(ListNode, ListChangesAreOnTheDiskBeforeTheirRepliesAreListed) {
    // An appended member, a changed password (a new record, then "*" over
    // the old one) and a welcome: every write to the list file is synced
    // before REPLIES lists the reply that announces it, and the "*" comes
    // after a sync of the new record.  Taking away either sync of the list
    // file, or moving it behind the listing, fails here.
    qvtest::WriteFile(dir / "soup/00000001.MSG",
                      qvtest::SoupBinaryRecords(
                          {Mail("Ann Other <ann@example.org>", "subscribe", "s1@example.org", "\n"),
                           Mail("bob@example.org", "changepass old new", "c1@example.org", "\n")}));
    qvtest::WriteFile(dir / "soup/AREAS", "00000001\tEmail\tbn\n");
    qvtest::SyscallTrace trace;
    std::string error;
    auto r = trace.Run(qvtest::QuorvalePath(), {"import", "/config=" + (dir / "quorvale.cfg")},
                       dir.path(), error);
    if (error.find("strace is not installed") != std::string::npos) GTEST_SKIP() << error;
    ASSERT_EQ("", error);
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::string file = qvtest::ReadFile(list);
    ASSERT_EQ("ListUsers\n*\nbob@example.org\nBob\n1\n\n+\nann@example.org\nAnn Other\n1\n\n"
              "+\nbob@example.org\nBob\n1\n\n",
              file.substr(file.find("ListUsers")));
    const std::string replies = dir / "soup/REPLIES";
    long listed = trace.FirstWrite(replies);
    ASSERT_GE(listed, 0) << "no reply is listed";
    long synced = trace.LastSync(list);
    ASSERT_GE(synced, 0) << "the list file is never synced";
    EXPECT_LT(trace.LastWrite(list), synced) << "a change to the list file is never synced";
    EXPECT_LT(synced, listed) << "a reply is listed before the change it announces is durable";
    // The old record of the changed password is the last write: marked
    // only once the new record is on the disk.
    EXPECT_LT(trace.SyncAfter(list, trace.FirstWrite(list)), trace.LastWrite(list))
        << "the old record is marked deleted before its replacement is durable";
}

TEST_F(ListNode, PackSyncsTheWorkFileBeforeTheRenameAndTheFolderAfterIt) {
    qvtest::SyscallTrace trace;
    std::string error;
    auto r = trace.Run(qvtest::QuorvalePath(), {"pack", "/config=" + (dir / "quorvale.cfg")},
                       dir.path(), error);
    if (error.find("strace is not installed") != std::string::npos) GTEST_SKIP() << error;
    ASSERT_EQ("", error);
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::string work;
    long renamed = trace.RenameTo(list, work);
    ASSERT_GE(renamed, 0) << "the list file is not replaced by a rename";
    EXPECT_NE(std::string::npos, work.find(".tmp")) << work;
    long synced = trace.LastSync(work);
    ASSERT_GE(synced, 0) << "the work file is never synced";
    EXPECT_LT(trace.LastWrite(work), synced);
    EXPECT_LT(synced, renamed) << "the work file is renamed before it is durable";
    EXPECT_GE(trace.SyncAfter(dir.path(), renamed), 0) << "the rename is never made durable";
}

TEST_F(ListNode, PackInTestModeThenForReal) {
    std::string file = qvtest::ReadFile(list);
    qvtest::WriteFile(list, file + "*\ngone@example.org\n\n1\n\nstray\n+\ncut@example.org\n");
    std::string before = qvtest::ReadFile(list);
    auto r = Quorvale({"pack", "/test"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos,
              r.err.find("[Test mode: using list config file duplicates *.~LC]\n\n"));
    EXPECT_NE(std::string::npos,
              r.err.find("Packing list #1: Demo List\n* extended partial user record at end of "
                         "file\n--> removed 1 deleted user records\n    + 1 erroneous lines\n"))
        << r.err;
    EXPECT_EQ(before, qvtest::ReadFile(list));
    std::string packed = file + "+\ncut@example.org\n\n1\n\n";
    EXPECT_EQ(packed, qvtest::ReadFile(dir / "demo.~LC"));

    r = Quorvale({"pack"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(packed, qvtest::ReadFile(list));
    EXPECT_FALSE(qvtest::FileExists(dir / "list0000.tmp"));
}

TEST_F(ListNode, PackWithoutLists) {
    std::string config = qvtest::ReadFile(dir / "quorvale.cfg");
    qvtest::WriteFile(dir / "quorvale.cfg", config.substr(0, config.find("ListConfig")));
    auto r = Quorvale({"pack"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("No lists are configured; cannot PACK\n")) << r.err;
}

}  // namespace
