// kerlo_start_test.cpp - kerlo's start: usage text, configuration errors,
// the packet directory check, the log header, and the REPLIES decision when
// the posters lack their settings, and the refusal of a second run.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/soup_lock.h"
#include "fetcher/socket.h"
#include "support/test_support.h"

namespace {

using qvtest::ReadFile;
using qvtest::RunResult;
using qvtest::TempDir;
using qvtest::WriteFile;

const char *const kUsage =
    "Usage: (all commands & options can be abbreviated to their first letter)\n\n"
    "kerlo all            fetch/post email & news\n"
    "kerlo email          fetch/post email only (no news)\n"
    "kerlo news           fetch/post news only (no email)\n"
    "kerlo fetch          fetch mail/news only (no posting)\n"
    "kerlo post           post mail/news only (no fetching)\n"
    "(email/news and fetch/post may be combined)\n"
    "\nCommandline options:\n\n"
    "/config=<filename>   use <filename> as configuration file\n"
    "/list=<filename>     list newsgroups into file\n"
    "   [;<YYYY-MM-DD[;HH:MM:SS>]]   list new newsgroups since date\n"
    "/test                don't delete mail/files after processing\n"
    "/verbose             display additional information\n";

TEST(KerloStartTest, UsageText) {
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, {"/test"}, {"all", "/nonsense"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        RunResult r = qvtest::RunProgram(qvtest::KerloPath(), args);
        EXPECT_EQ(255, r.exitCode);
        EXPECT_EQ(kUsage, r.out);
    }
}

TEST(KerloStartTest, ConfigurationAndDirectoryErrors) {
    TempDir dir;
    std::string cfg = dir / "kerlo.cfg";
    struct Row {
        const char *name;
        std::string config;  // empty: no file
        int exitCode;
        std::string out, err;
    } rows[] = {
        {"unreadable", "", 1, "", "Error: can't read " + cfg + "\n"},
        {"no SOUPDIR", "POPHOST x\n", 1, "", "Error: SOUPDIR not defined in " + cfg + "\n"},
        {"missing directory", "SOUPDIR " + dir.path() + "nope\n", 255,
         "FATAL ERROR: subdirectory " + dir.path() + "nope does not exist\n", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(cfg);
        if (!row.config.empty()) WriteFile(cfg, row.config);
        RunResult r = qvtest::RunProgram(qvtest::KerloPath(), {"all", "/c=" + cfg});
        EXPECT_EQ(row.exitCode, r.exitCode);
        EXPECT_EQ(row.out, r.out);
        EXPECT_EQ(row.err, r.err);
    }
}

TEST(KerloStartTest, LogHeaderAndRepliesKeptWithoutPosters) {
    TempDir dir;
    std::filesystem::create_directory(dir / "soup");
    WriteFile(dir / "soup/REPLIES", "MAIL0000\tmail\tbn\n");
    WriteFile(dir / "log", "old line\n");
    WriteFile(dir / "kerlo.cfg", "SOUPDIR " + dir.path() + "soup\nLOGFILE " + dir.path() + "log\n");
    RunResult r =
        qvtest::RunProgram(qvtest::KerloPath(), {"all", "/c=" + dir.path() + "kerlo.cfg"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.out.find("(skipping email post)\n"));
    EXPECT_NE(std::string::npos, r.out.find("POP3 hostname/username/password not defined\n"));
    EXPECT_EQ("\nDone.\n", r.out.substr(r.out.size() - 7));
    EXPECT_TRUE(qvtest::FileExists(dir / "soup/REPLIES"));
    std::string log = ReadFile(dir / "log");
    EXPECT_EQ(0u, log.find("old line\n\n--- Kerlo-Linux v1.00  ")) << log;
    EXPECT_EQ(std::string::npos, log.find("Done.")) << "Done. is screen only";
}

TEST(KerloStartTest, SecondRunOnTheSamePacketDirectoryIsRefused) {
    TempDir dir;
    std::filesystem::create_directory(dir / "soup");
    // The first run hangs on a POP3 server that never greets, holding the
    // packet directory.
    qv::Socket silent;
    ASSERT_GE(silent.Create(), 0);
    ASSERT_EQ(0, silent.Passive(0, 1, 0x7f000001));
    WriteFile(dir / "kerlo.cfg", "SOUPDIR " + dir.path() + "soup\nPOPHOST 127.0.0.1:" +
                                     std::to_string(silent.LocalPort()) +
                                     "\nPOPUSER u\nPOPPASS p\n");
    std::string cfg = "/c=" + dir.path() + "kerlo.cfg";
    pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        freopen("/dev/null", "w", stdout);
        execl(qvtest::KerloPath().c_str(), "kerlo", "email", "fetch", cfg.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    silent.ulTimeout = 30;
    auto held = silent.Accept();  // the first run is connected: it holds the lock
    ASSERT_NE(nullptr, held);
    RunResult second = qvtest::RunProgram(qvtest::KerloPath(), {"all", cfg});
    EXPECT_EQ(qv::kExitLocked, second.exitCode);
    EXPECT_EQ("Error: the SOUP folder " + dir.path() + "soup/ is in use by another run\n",
              second.err);
    EXPECT_EQ("", second.out);
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);

    // A run of the gateway holds the same lock: the flock on the folder.
    qv::SoupFolderLock gateway;
    ASSERT_EQ(qv::SoupLockResult::Locked, gateway.Acquire(dir / "soup"));
    EXPECT_EQ(qv::kExitLocked, qvtest::RunProgram(qvtest::KerloPath(), {"all", cfg}).exitCode);
    gateway.Release();
    // Once the folder is free, a run goes ahead.
    RunResult free = qvtest::RunProgram(qvtest::KerloPath(), {"post", cfg});
    EXPECT_EQ(0, free.exitCode) << free.err;
}

}  // namespace
