// password_command_test.cpp - password commands: words split without a
// shell, the first output line taken, and every way a command can fail
// (not found, non-zero exit, no output, killed at its time limit).

#include "fetcher/password_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "fetcher/sasl.h"
#include "support/test_support.h"

namespace qv {
namespace {

TEST(PasswordCommandTest, WordsAreSplitWithoutAShell) {
    struct Row {
        const char *text;
        std::vector<std::string> words;
        bool ok;
    } rows[] = {
        {"pass show mail", {"pass", "show", "mail"}, true},
        {"  gpg  -d\t'/home/my node/pw.gpg' ", {"gpg", "-d", "/home/my node/pw.gpg"}, true},
        {"a \"b c\"d 'e\"f' ; $(rm x)", {"a", "b cd", "e\"f", ";", "$(rm", "x)"}, true},
        {"oauth \"unclosed", {}, false},
        {"   ", {}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        std::vector<std::string> words;
        EXPECT_EQ(row.ok, splitcommandwords(row.text, words));
        if (row.ok) {
            EXPECT_EQ(row.words, words);
        }
    }
}

TEST(PasswordCommandTest, FirstLineOrTheReasonItFailed) {
    qvtest::TempDir dir;
    std::string script = dir / "pw.sh";
    qvtest::WriteFile(script,
                      "#!/bin/sh\ncase \"$1\" in\n"
                      "ok) printf 'tok en\\r\\nsecond\\n' ;;\n"
                      "last) printf 'no line end' ;;\n"
                      "empty) exit 0 ;;\n"
                      "fail) echo leaked; exit 3 ;;\n"
                      "hang) exec sleep 30 ;;\n"
                      "esac\n");
    chmod(script.c_str(), 0700);
    struct Row {
        std::string command;
        bool ok;
        std::string result;  // the secret, or the reason
    } rows[] = {
        {script + " ok", true, "tok en"},
        {script + " last", true, "no line end"},
        {script + " empty", false, "printed no password"},
        {script + " fail", false, "exited with status 3"},
        {dir / "missing-helper", false, "cannot be run: No such file or directory"},
        {script + " hang", false, "did not finish within 1 seconds"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.command);
        std::string secret, error;
        auto start = std::chrono::steady_clock::now();
        bool ok = runpasswordcommand(row.command, 1, secret, error);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(row.ok, ok);
        EXPECT_EQ(row.result, ok ? secret : error);
        if (!ok) {
            EXPECT_EQ("", secret);
        }
    }
}

TEST(SaslTest, LoginStringsOfKnownAnswers) {
    // RFC 4616's example; XOAUTH2 as the providers document it; RFC 1939's
    // APOP example.
    EXPECT_EQ("AHRpbQB0YW5zdGFhZnRhbnN0YWFm", saslplain("tim", "tanstaaftanstaaf"));
    EXPECT_EQ("dXNlcj1zb21ldXNlckBleGFtcGxlLmNvbQFhdXRoPUJlYXJlciB5YTI5LnZGOWRmdDRxbVRjMk52YjNSbGNrQmhkSFJoZG1semRHRXVZMjl0Q2cBAQ==",
              saslxoauth2("someuser@example.com", "ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg"));
    const char *greeting = "+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>\r\n";
    EXPECT_EQ("<1896.697170952@dbc.mtview.ca.us>", apoptimestamp(greeting));
    EXPECT_EQ("c4c9334bac560ecc979e58001b3e22fb",
              apopdigest(apoptimestamp(greeting), "tanstaaf"));
    EXPECT_EQ("", apoptimestamp("+OK Dovecot ready.\r\n"));
}

}  // namespace
}  // namespace qv
