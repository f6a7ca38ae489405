// import_crash_test.cpp - quorvale importing a SOUP packet of mail and news,
// killed at random instants and run again: every message is in a finished
// packet of the inbound or still in a message file listed in AREAS (or the
// import's work file).  A message file whose packets were complete but
// which was not yet removed at the kill is imported again by the next run:
// such duplicates are reported, not failures.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "crash/crash_support.h"
#include "support/message_tokens.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(CrashTest, Import) {
    qvtest::TempDir dir;
    const std::string soup = dir / "soup/", in = dir / "in/";
    qvtest::WriteFile(dir / "quorvale.cfg",
                      "FidoAddr 2:292/854\nAddrMap 2:292/854.1 sysop@node.example Sysop\n"
                      "MailerType ArcMail\nInboundDir " +
                          in + "\nNetmailDir " + dir / "net/" + "\nSoupDir " + soup + "\nTempDir " +
                          dir / "tmp/" + "\nMaxPKTSize 64\n");
    for (const char *d : {"net", "tmp"}) fs::create_directories(dir / d);
    const int files = 6, perFile = 250;
    qvcrash::CrashCase c;
    c.name = "import";
    c.prepare = [&] {
        for (const std::string &d : {soup, in}) {
            fs::remove_all(d);
            fs::create_directories(d);
        }
        std::set<std::string> tokens;
        std::string areas;
        for (int f = 0; f < files; f++) {
            bool news = f % 2 == 1;
            std::vector<std::string> messages;
            for (int m = 0; m < perFile; m++) {
                int n = f * perFile + m;
                std::string token = qvtest::Token("import", n);
                std::string header = news ? "From: Poster <poster" + std::to_string(n) +
                                                "@example.org>\nNewsgroups: comp.test\n"
                                          : "From: Sender <sender" + std::to_string(n) +
                                                "@example.org>\nTo: Sysop <sysop@node.example>\n";
                messages.push_back(header + "Subject: message " + std::to_string(n) + "\n\n" +
                                   token + "\n" + std::string(200 + (n * 613) % 3000, 'x') + "\n");
                tokens.insert(token);
            }
            char name[16];
            std::snprintf(name, sizeof name, "%08X", f);
            qvtest::WriteFile(soup + name + ".MSG", qvtest::SoupBinaryRecords(messages));
            areas += std::string(name) + (news ? "\tcomp.test\tBn\n" : "\tEmail\tbn\n");
        }
        qvtest::WriteFile(soup + "AREAS", areas);
        return tokens;
    };
    c.command = {qvtest::QuorvalePath(), "import", "/config=" + dir / "quorvale.cfg"};
    c.cwd = dir.path();
    c.count = [&] {
        std::map<std::string, int> counts;
        qvtest::CountListedSoupTokens(soup, counts);
        // Only finished packets count; a temporary one is a killed run's.
        for (const auto &e : fs::directory_iterator(in))
            if (e.path().extension() == ".PKT")
                qvtest::CountTokens(qvtest::ReadFile(e.path().string()), counts);
        return counts;
    };
    qvcrash::CrashReport report = qvcrash::RunCrashTrials(c, qvcrash::CrashKills(3), 4321);
    std::string summary = report.Summary(c.name);
    std::printf("%s", summary.c_str());
    EXPECT_EQ(0u, report.Lost()) << summary;
    for (const auto &t : report.trials) EXPECT_EQ(0, t.rerunExitCode) << summary;
}

}  // namespace
