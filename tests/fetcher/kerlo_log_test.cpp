// kerlo_log_test.cpp - logprintf: the log header, and lines longer than the
// limit cut with their line end kept.

#include "fetcher/kerlo_log.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace qv {
namespace {

TEST(KerloLogTest, LongLinesAreCutAndKeepTheirLineEnd) {
    qvtest::TempDir dir;
    std::string path = dir / "kerlo.log";
    {
        KerloLog log;
        ASSERT_TRUE(log.Open(path));
        std::string longText(300, 'a');
        logprintf(log, "* Message from %s\n", longText.c_str());
        logprintf(log, "POP3 host returned error: %s", ("-ERR " + longText + "\r\n").c_str());
        logprintf(log, "%s", longText.c_str());  // no line end to keep
        logprintf(log, "next\n");
    }
    std::string log = qvtest::ReadFile(path);
    size_t body = log.find('\n') + 1;  // after the header line
    std::string expected = "* Message from " + std::string(198 - 15, 'a') + "\n" +
                           "POP3 host returned error: -ERR " + std::string(197 - 31, 'a') +
                           "\r\n" + std::string(199, 'a') + "next\n";
    EXPECT_EQ(expected, log.substr(body));
}

}  // namespace
}  // namespace qv
