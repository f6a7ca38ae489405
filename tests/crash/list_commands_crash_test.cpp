// list_commands_crash_test.cpp - `quorvale import` of many subscribe
// commands to a gateway mailing list, killed at random instants and run
// again: every sender ends up a member of the list (one active record)
// and has a welcome reply listed in REPLIES for kerlo.  A command whose
// reply had not been written when the run was killed is carried out
// again by the next run, which finds the sender a member and welcomes
// them (again).

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "crash/crash_support.h"
#include "support/message_tokens.h"
#include "support/soup_replies.h"
#include "support/test_support.h"

namespace {

// The address lines of the active records of a list file.
std::string ActiveAddresses(const std::string &file) {
    std::istringstream in(file.substr(file.find("ListUsers\n") + 10));
    std::string out, marker, address, skip;
    while (std::getline(in, marker) && std::getline(in, address)) {
        for (int i = 0; i < 3; i++) std::getline(in, skip);
        if (marker == "+") out += address + "\n";
    }
    return out;
}

// The messages of the reply files that REPLIES lists.
std::string ListedReplies(const std::string &soup) {
    std::istringstream replies(qvtest::ReadFile(soup + "REPLIES"));
    std::string line, text;
    while (std::getline(replies, line)) {
        std::string name = line.substr(0, line.find('\t'));
        for (const std::string &m : qvtest::SoupFileMessages(soup + name + ".MSG")) text += m;
    }
    return text;
}

TEST(CrashTest, ListCommands) {
    qvtest::TempDir dir;
    const std::string soup = dir / "soup/";
    const std::string list = dir / "list.cfg";
    qvtest::WriteFile(dir / "welcome.txt", "Welcome, @YOURADDRESS@.\n");
    qvtest::WriteFile(dir / "q.cfg", "FidoAddr 2:292/1\nAddrMap 2:292/100 uucp@example.net Sysop\n"
                                     "MailerType ArcMail\nInboundDir " +
                                         dir / "in/" + "\nNetmailDir " + dir / "net/" +
                                         "\nSoupDir " + soup + "\nTempDir " + dir / "tmp/" +
                                         "\nListConfig " + list + "\n");
    const int commands = 300;
    qvcrash::CrashCase c;
    c.name = "list commands";
    c.prepare = [&] {
        for (const char *d : {"soup", "in", "net", "tmp"}) {
            std::filesystem::remove_all(dir / d);
            std::filesystem::create_directory(dir / d);
        }
        qvtest::WriteFile(list, "ListName Crash\nListAddress crash@lists.example\nWelcome " +
                                    dir / "welcome.txt" + "\nListUsers\n");
        std::set<std::string> tokens;
        std::vector<std::string> mails;
        for (int n = 0; n < commands; ++n) {
            std::string token = qvtest::Token("list", n);
            mails.push_back("From: " + token + "@example.org\nTo: crash@lists.example\n"
                            "Subject: subscribe\n\n");
            tokens.insert(token);
        }
        qvtest::WriteFile(soup + "00000001.MSG", qvtest::SoupBinaryRecords(mails));
        qvtest::WriteFile(soup + "AREAS", "00000001\tEmail\tbn\n");
        return tokens;
    };
    c.command = {qvtest::QuorvalePath(), "import", "/config=" + dir / "q.cfg"};
    c.cwd = dir.path();
    c.count = [&] {
        // A member counts once per active record, and only with a reply.
        std::map<std::string, int> members, replied;
        qvtest::CountTokens(ActiveAddresses(qvtest::ReadFile(list)), members);
        qvtest::CountTokens(ListedReplies(soup), replied);
        std::map<std::string, int> counts;
        for (const auto &[token, n] : members)
            if (replied.count(token)) counts[token] = n;
        return counts;
    };
    qvcrash::CrashReport report = qvcrash::RunCrashTrials(c, qvcrash::CrashKills(3), 4321);
    std::string summary = report.Summary(c.name);
    std::printf("%s", summary.c_str());
    EXPECT_EQ(0u, report.Lost()) << summary;
    EXPECT_EQ(0u, report.Duplicated()) << summary;
    for (const auto &t : report.trials) EXPECT_EQ(0, t.rerunExitCode) << summary;
}

}  // namespace
