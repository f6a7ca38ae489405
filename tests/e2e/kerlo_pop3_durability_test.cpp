// kerlo_pop3_durability_test.cpp - the fetch makes mail durable before the
// POP3 server deletes it: under strace, the message file, AREAS and the
// packet directory are each fsynced before QUIT is sent; and a packet
// directory that runs out of space (a small tmpfs) is reported with the
// file and the system's reason while the mail stays on the server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/dovecot_server.h"
#include "support/message_tokens.h"
#include "support/test_support.h"
#include "support/tmpfs_mount.h"

namespace {

using qvtest::DovecotServer;
using qvtest::ReadFile;
using qvtest::RunResult;
using qvtest::TempDir;
using qvtest::WriteFile;

constexpr const char *kStrace = "/usr/bin/strace";

std::string Mail(int n, size_t bodyBytes) {
    std::string body;
    while (body.size() < bodyBytes) body += "filler line of message " + std::to_string(n) + "\n";
    return "From: sender" + std::to_string(n) + "@example.org\nSubject: mail " +
           std::to_string(n) + "\n\nToken: " + qvtest::Token("pop3", n) + "\n" + body;
}

class KerloPop3DurabilityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!server.Error().empty()) FAIL() << server.Error();
        std::filesystem::create_directory(soup);
    }

    std::string Config() {
        std::string cfg = dir / "kerlo.cfg";
        WriteFile(cfg, "SOUPDIR " + soup + "\nPOPHOST 127.0.0.1:" +
                           std::to_string(server.Port()) + "\nPOPUSER " + server.User() +
                           "\nPOPPASS " + server.Password() + "\n");
        return "/config=" + cfg;
    }

    // Tokens in the message files listed in AREAS and on the server.
    std::map<std::string, int> Tokens() {
        std::map<std::string, int> counts;
        qvtest::CountListedSoupTokens(soup, counts);
        for (const std::string &m : server.Messages()) qvtest::CountTokens(m, counts);
        return counts;
    }

    DovecotServer server;
    TempDir dir;
    std::string soup = dir.path() + "soup/";
};

// One system call of an strace log: its name and its whole line.
struct Call {
    std::string name, line;
    int result = -1;
};

std::vector<Call> ReadTrace(const std::string &path) {
    std::vector<Call> calls;
    std::istringstream in(ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        size_t open = line.find('(');
        if (open == std::string::npos) continue;
        size_t start = line.rfind(' ', open);
        start = start == std::string::npos ? 0 : start + 1;
        Call c{line.substr(start, open - start), line};
        size_t eq = line.rfind(" = ");
        if (eq != std::string::npos) c.result = std::atoi(line.c_str() + eq + 3);
        calls.push_back(c);
    }
    return calls;
}

TEST_F(KerloPop3DurabilityTest, MessageFileAreasAndFolderAreSyncedBeforeQuit) {
    ASSERT_EQ(0, access(kStrace, X_OK)) << "strace is not installed (run make deps)";
    // (The leak checker cannot work under ptrace.)
    for (int n = 0; n < 5; ++n) server.AddMessage(Mail(n, 3000));
    std::string trace = dir / "trace";
    RunResult r = qvtest::RunProgram(kStrace,
                                     {"-f", "-qq", "-s", "256", "-o", trace, "-e",
                                      "trace=openat,write,fsync,fdatasync,sendto,close",
                                      qvtest::KerloPath(), "email", "fetch", Config()},
                                     dir.path(), {"ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_EQ(0, r.exitCode) << r.out << r.err;
    ASSERT_EQ(0u, server.MessageCount()) << r.out;

    // Follow the descriptors: which file each fsync made durable, and when.
    std::map<int, std::string> open;
    std::map<std::string, size_t> syncedAt, writtenAt;
    size_t quitAt = 0;
    std::vector<Call> calls = ReadTrace(trace);
    for (size_t i = 0; i < calls.size(); ++i) {
        const Call &c = calls[i];
        auto fdOf = [&c] { return std::atoi(c.line.c_str() + c.line.find('(') + 1); };
        if (c.name == "openat" && c.result >= 0) {
            size_t q = c.line.find('"');
            open[c.result] = c.line.substr(q + 1, c.line.find('"', q + 1) - q - 1);
        } else if ((c.name == "fsync" || c.name == "fdatasync") && c.result == 0) {
            syncedAt[open[fdOf()]] = i;
        } else if (c.name == "write" && open.count(fdOf())) {
            writtenAt[open[fdOf()]] = i;
        } else if (c.name == "sendto" && c.line.find("\"QUIT\\r\\n\"") != std::string::npos) {
            quitAt = i;
        }
    }
    ASSERT_NE(0u, quitAt) << "no QUIT in the trace";
    const std::string msg = soup + "00000000.MSG", areas = soup + "AREAS";
    ASSERT_TRUE(syncedAt.count(msg)) << "the message file is never synced";
    ASSERT_TRUE(syncedAt.count(areas)) << "AREAS is never synced";
    ASSERT_TRUE(syncedAt.count(soup)) << "the packet directory is never synced";
    EXPECT_LT(writtenAt[msg], syncedAt[msg]);
    EXPECT_LT(syncedAt[msg], writtenAt[areas]) << "AREAS lists a file not yet durable";
    EXPECT_LT(writtenAt[areas], syncedAt[areas]);
    EXPECT_LT(syncedAt[areas], quitAt);
    EXPECT_LT(syncedAt[soup], quitAt);
}

TEST_F(KerloPop3DurabilityTest, FullDiskIsReportedAndTheMailStaysOnTheServer) {
    qvtest::TmpfsMount tmpfs(soup, 64 * 1024);
    if (!tmpfs.Error().empty()) GTEST_SKIP() << tmpfs.Error();
    const int count = 6;
    for (int n = 0; n < count; ++n) server.AddMessage(Mail(n, 20000));
    RunResult r = qvtest::RunProgram(qvtest::KerloPath(), {"email", "fetch", Config()}, dir.path());
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.out.find(": No space left on device\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("Cannot write to " + soup + "00000000.MSG: No space"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("(skipping email fetch)\n")) << r.out;
    EXPECT_GT(server.MessageCount(), 0u);
    // Every message is either on the server or in a listed message file.
    std::map<std::string, int> tokens = Tokens();
    for (int n = 0; n < count; ++n)
        EXPECT_EQ(1, tokens[qvtest::Token("pop3", n)]) << "message " << n;
}

}  // namespace
