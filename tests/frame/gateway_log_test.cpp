// gateway_log_test.cpp - logprintf: one line to the console and the log,
// cut at its limit without losing its line end, and with control
// characters of strangers' texts shown as "?".

#include "frame/gateway_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/limits.h"
#include "support/test_support.h"

namespace {

struct Printed {
    std::string console, log;
};

Printed Print(const std::function<void(qv::GatewayLog &)> &print) {
    qvtest::TempDir tmp;
    qv::GatewayLog log;
    EXPECT_TRUE(log.Open(tmp / "q.log"));
    testing::internal::CaptureStderr();
    print(log);
    Printed p;
    p.console = testing::internal::GetCapturedStderr();
    log.Close();
    p.log = qvtest::ReadFile(tmp / "q.log");
    return p;
}

TEST(GatewayLog, LongLineKeepsItsLineEnd) {
    std::string name(300, 'n');
    Printed p = Print([&](qv::GatewayLog &log) { qv::logprintf(log, "* %s\n", name.c_str()); });
    EXPECT_EQ(qv::kMaxLogLine, p.console.size());
    EXPECT_EQ("* " + name.substr(0, qv::kMaxLogLine - 3) + "\n", p.console);
    EXPECT_EQ(p.console, p.log);
    // A line without a line end of its own (a progress piece) gets none.
    p = Print([&](qv::GatewayLog &log) { qv::logprintf(log, "%s", name.c_str()); });
    EXPECT_EQ(name.substr(0, qv::kMaxLogLine), p.console);
}

TEST(GatewayLog, ControlCharactersShownAsQuestionMarks) {
    Printed p = Print([](qv::GatewayLog &log) {
        qv::logprintf(log, "- from %s (%s)\n", "a\x1b[2Jb@example.org", "Ann\rOther\x7f\x01\t.");
    });
    EXPECT_EQ("- from a?[2Jb@example.org (Ann?Other???.)\n", p.console);
    EXPECT_EQ(p.console, p.log);
    // Bytes of other character sets pass unchanged.
    p = Print([](qv::GatewayLog &log) { qv::logprintf(log, "* %s\n", "M\xFC" "ller"); });
    EXPECT_EQ("* M\xFC" "ller\n", p.console);
}

}  // namespace
