// pop3_fetch_crash_test.cpp - kerlo fetching mail from a real Dovecot POP3
// server, killed at random instants and run again: every message is in a
// message file listed in AREAS or still on the server.  A message stored
// and listed just before the kill, whose deletion the server had not yet
// carried out, is fetched again by the next run: such duplicates are
// reported, not failures.

#include <gtest/gtest.h>

#include <filesystem>

#include "crash/crash_support.h"
#include "support/dovecot_server.h"
#include "support/test_support.h"

namespace {

TEST(CrashTest, Pop3Fetch) {
    qvtest::DovecotServer server;
    ASSERT_EQ("", server.Error());
    qvtest::TempDir dir;
    const std::string soup = dir.path() + "soup/";
    qvtest::WriteFile(dir / "kerlo.cfg", "SOUPDIR " + soup + "\nPOPHOST 127.0.0.1:" +
                                             std::to_string(server.Port()) + "\nPOPUSER " +
                                             server.User() + "\nPOPPASS " + server.Password() +
                                             "\n");
    const int messages = 150;
    qvcrash::CrashCase c;
    c.name = "POP3 fetch";
    c.prepare = [&] {
        std::filesystem::remove_all(soup);
        std::filesystem::create_directory(soup);
        server.Clear();
        std::set<std::string> tokens;
        for (int n = 0; n < messages; ++n) {
            std::string token = qvtest::Token("pop3", n);
            std::string body(500 + (n * 997) % 6000, 'x');
            server.AddMessage("From: sender" + std::to_string(n) + "@example.org\nSubject: " +
                              token + "\n\n" + body + "\n");
            tokens.insert(token);
        }
        return tokens;
    };
    c.command = {qvtest::KerloPath(), "email", "fetch", "/config=" + dir.path() + "kerlo.cfg"};
    c.cwd = dir.path();
    c.count = [&] {
        std::map<std::string, int> counts;
        qvtest::CountListedSoupTokens(soup, counts);
        for (const std::string &m : server.Messages()) qvtest::CountTokens(m, counts);
        return counts;
    };
    qvcrash::CrashReport report = qvcrash::RunCrashTrials(c, qvcrash::CrashKills(3), 1234);
    std::string summary = report.Summary(c.name);
    std::printf("%s", summary.c_str());
    EXPECT_EQ(0u, report.Lost()) << summary;
    for (const auto &t : report.trials) EXPECT_EQ(0, t.rerunExitCode) << summary;
}

}  // namespace
