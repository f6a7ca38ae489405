// operator_test.cpp - what a node operator and a batch job meet around the
// work itself: --help and --version of both programs, the line naming the
// configuration that was read, the "/status" exit code when a run leaves
// something for the next one, and the summary of "quorvale check /verbose".

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "quorvale_node.h"
#include "support/test_support.h"

namespace {

using qvtest::RunResult;

TEST(Operator, HelpAndVersion) {
    struct Row {
        std::string program;
        std::vector<std::string> args;
        const char *outPattern;  // whole standard output
    } rows[] = {
        {qvtest::QuorvalePath(), {"--version"},
         R"(quorvale \d+\.\d+\.\d+ \(Quorvale-Linux v1\.05\)\n)"},
        {qvtest::KerloPath(), {"--version"}, R"(kerlo \d+\.\d+\.\d+ \(Kerlo-Linux v1\.00\)\n)"},
        // Anywhere on the line, also after a command word.
        {qvtest::KerloPath(), {"all", "--version"}, R"(kerlo \d+\.\d+\.\d+ .*\n)"},
        {qvtest::QuorvalePath(), {"--help"},
         R"(Quorvale-Linux v1\.05 - Internet/Fidonet gateway\n\nUsage: [\s\S]*/global [\s\S]*\n/status [\s\S]*--version [\s\S]*quorvale\.cfg\(5\)\.\n)"},
        {qvtest::KerloPath(), {"check", "--help"},
         R"(Usage: [\s\S]*/verbose [\s\S]*\n/status [\s\S]*--version [\s\S]*kerlo\.cfg\(5\)\.\n)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.program + " " + row.args.back());
        RunResult r = qvtest::RunProgram(row.program, row.args);
        EXPECT_EQ(0, r.exitCode);
        EXPECT_TRUE(std::regex_match(r.out, std::regex(row.outPattern))) << r.out;
        EXPECT_EQ("", r.err);
    }
    // A real usage error still shows the usage text and ends with 255.
    for (const std::string &program : {qvtest::QuorvalePath(), qvtest::KerloPath()}) {
        SCOPED_TRACE(program);
        RunResult r = qvtest::RunProgram(program, {"--helpme"});
        EXPECT_EQ(255, r.exitCode);
        EXPECT_NE(std::string::npos, r.out.find("Usage: ")) << r.out;
        EXPECT_EQ(std::string::npos, r.out.find("/status")) << "the usage text stays as it is";
    }
}

// An import that renames a damaged message file to ".BAD" left something
// for the operator: with /status the run says so by its exit code.
TEST(Operator, StatusOfAnImportThatLeftAFile) {
    struct Row {
        const char *name;
        std::string messageFile;
        std::vector<std::string> options;
        int exitCode;
    } rows[] = {
        {"clean import, /status", qvtest::SoupBinaryRecords({"From: a@b.c\n\nhi\n"}), {"/status"},
         0},
        {"damaged file, no /status", std::string("\0\0\x10\0short", 9), {}, 0},
        {"damaged file, /status", std::string("\0\0\x10\0short", 9), {"/s"}, 75},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        qvtest::QuorvaleNode node;
        qvtest::WriteFile(node.tmp / "soup/AREAS", "00000001\tEmail\tbn\n");
        qvtest::WriteFile(node.tmp / "soup/00000001.MSG", row.messageFile);
        std::vector<std::string> args = {"import"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        RunResult r = node.Run(args);
        EXPECT_EQ(row.exitCode, r.exitCode) << r.err;
    }
}

TEST(Operator, StatusOfKerloRuns) {
    qvtest::TempDir dir;
    std::filesystem::create_directory(dir / "soup");
    // Servers on a free loopback port where nothing listens: a connection
    // is refused at once.
    int closed = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(closed, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(0, bind(closed, reinterpret_cast<sockaddr *>(&addr), sizeof addr));
    ASSERT_EQ(0, getsockname(closed, reinterpret_cast<sockaddr *>(&addr), &len));
    std::string host = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    qvtest::WriteFile(dir / "kerlo.cfg", "SOUPDIR " + dir.path() +
                                             "soup\nHOSTNAME node.example\nSMTPHOST " + host +
                                             "\nNNTPHOST " + host + "\n");
    const std::string cfg = "/c=" + dir.path() + "kerlo.cfg";
    struct Row {
        std::vector<std::string> args;
        int exitCode;
    } rows[] = {
        // No POP3 server is configured: the fetch fails.
        {{"email", "fetch", cfg}, 0},
        {{"email", "fetch", "/status", cfg}, 75},
        // Nothing to post is nothing left over.
        {{"post", "-STATUS", cfg}, 0},
        // A reply waits, the server cannot be reached: REPLIES stays.
        {{"email", "post", "/s", cfg}, 75},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        if (row.args[1] == "post" && row.args[2] == "/s")
            qvtest::WriteFile(dir / "soup/REPLIES", "MAIL0000\tmail\tbn\n");
        RunResult r = qvtest::RunProgram(qvtest::KerloPath(), row.args);
        EXPECT_EQ(row.exitCode, r.exitCode) << r.out << r.err;
        EXPECT_EQ(0u, r.out.find("Configuration file " + dir.path() + "kerlo.cfg\n")) << r.out;
    }
    close(closed);
}

TEST(Operator, CheckVerboseSummarisesTheConfiguration) {
    qvtest::QuorvaleNode node;
    qvtest::WriteFile(node.tmp / "demo.lst",
                      "ListName Demo\nListAddress demo@example.org\nListArea DEMO.LIST\n"
                      "ListUsers\n+\nann@example.net\nAnn\n1\n\n*\nbob@example.net\nBob\n1\n\n"
                      "+\ncid@example.net\n\n0\n\n");
    node.lines.push_back("ListConfig " + node.tmp / "demo.lst");
    node.lines.push_back("Route 2:292/900 uucp@point.example.net s3cret");
    node.lines.push_back("JunkFrom *@spam.example");
    RunResult plain = node.Run({"check"});
    EXPECT_EQ(std::string::npos, plain.err.find("+ Gateway address")) << plain.err;
    RunResult r = node.Run({"check", "/verbose"});
    EXPECT_EQ(0, r.exitCode);
    for (const std::string &line : {
             std::string("+ Gateway address: 2:292/854 (f854.n292.z2.fidonet.org)\n"),
             "+ Uplink:          Binkley outbound " + node.tmp / "out/" + " (base zone 0)\n",
             std::string("+ Routes:          1 (first 2:292/900 -> uucp@point.example.net)\n"),
             "+ SOUP packet:     " + node.tmp / "soup/" + "\n",
             std::string("+ Tables:          AddrMap 1, AreaMap 0, Alias 0, MailingList 0\n"),
             std::string("JunkFrom 1, JunkSubj 0"),
             std::string("+   Demo <demo@example.org>: 2 member(s), area DEMO.LIST\n"),
         }) {
        EXPECT_NE(std::string::npos, r.err.find(line)) << line << "\n" << r.err;
    }
    EXPECT_EQ(std::string::npos, r.err.find("s3cret")) << "passwords are never shown";
    EXPECT_NE(std::string::npos, r.err.find("Configuration checked. Nothing more to do.\n"));
}

}  // namespace
