// gateway_start_test.cpp - the run's steps that show no output of their
// own: option values, environment defaults, DecodeDir, export limits.

#include "app/gateway_start.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/command_line.h"
#include "frame/alloc_or_exit.h"
#include "support/test_support.h"

namespace {

// Runs the start-up steps one at a time on fresh option and configuration objects, so that no case
// inherits values from another. Command lines go through a helper that puts a program name in
// front, as the parser gets a whole argument vector. The directory check is the one step run twice
// on the same object, because its first call fills in a value that the test then replaces.
bool Parse(std::vector<const char *> words, qv::RunOptions &options) {
    words.insert(words.begin(), "quorvale");
    return qv::ParseCommandLine(static_cast<int>(words.size()), words.data(), options);
}

TEST(GatewayStart, CommandLineValues) {
    qv::RunOptions o;
    ASSERT_TRUE(Parse({"e", "/pkt=/fido/pkts", "/c=my.cfg", "-v"}, o));
    EXPECT_EQ(qv::GatewayCommand::Export, o.command);
    // A directory without a final separator gains a slash; the backslash that ends the value below
    // already counts as one, so nothing is added there.
    EXPECT_EQ("/fido/pkts/", o.packetDir);
    EXPECT_EQ("my.cfg", o.configFile);
    EXPECT_TRUE(o.verbose);
    EXPECT_FALSE(o.test);
    EXPECT_FALSE(o.global);
    qv::RunOptions p;
    ASSERT_TRUE(Parse({"/P=c:\\pkts\\", "export", "/t", "/g"}, p));
    EXPECT_EQ("c:\\pkts\\", p.packetDir);
    EXPECT_EQ("quorvale.cfg", p.configFile);
    EXPECT_TRUE(p.test);
    EXPECT_TRUE(p.global);
    qv::RunOptions q;
    EXPECT_FALSE(Parse({"export", "/pkt=x", "import"}, q));  // the last command wins
}

TEST(GatewayStart, EnvironmentDefaults) {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3 with more text", 1);
    setenv("TEMP", "/var/tmp", 1);
    qv::GatewayConfig c;
    qv::TakeEnvironmentDefaults(c);
    // The value is cut to its first 31 characters, which drops " more text" from the end.
    EXPECT_EQ("CET-1CEST,M3.5.0,M10.5.0/3 with", c.TimeZone);
    EXPECT_EQ("/var/tmp/", c.TempDir);
    // Both variables must be gone before the second object is filled, or it would show the values
    // set above instead of empty ones.
    unsetenv("TZ");
    unsetenv("TEMP");
    qv::GatewayConfig d;
    qv::TakeEnvironmentDefaults(d);
    EXPECT_EQ("", d.TimeZone);
    EXPECT_EQ("", d.TempDir);
}

TEST(GatewayStart, ExportLimits) {
    // Zero and anything above 1024 become 1024, while 1 and 1024 stay: 1025 tests the first value
    // past the edge, 65535 the largest the field type holds.
    struct Row {
        uint16_t in, out;
    } rows[] = {{0, 1024}, {1, 1}, {1024, 1024}, {1025, 1024}, {65535, 1024}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.in);
        qv::GatewayConfig c;
        c.ExportMaxTo = c.ExportMaxXPost = row.in;
        qv::NormaliseExportLimits(c);
        EXPECT_EQ(row.out, c.ExportMaxTo);
        EXPECT_EQ(row.out, c.ExportMaxXPost);
    }
}

TEST(GatewayStart, DecodeDirDefaultsToInboundDir) {
    qvtest::TempDir tmp;
    qv::GatewayRun run;
    run.config.MailerType = qv::MailerKind::Binkley;
    run.config.TempDir = run.config.InboundDir = run.config.OutboundDir = run.config.SoupDir =
        tmp.path();
    EXPECT_TRUE(qv::CheckDirectories(run));
    EXPECT_EQ(tmp.path(), run.config.DecodeDir);
    // Replaces the value the first call filled in. The message expected below names the path
    // without its final slash.
    run.config.DecodeDir = tmp / "gone/";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(qv::CheckDirectories(run));
    EXPECT_EQ("FATAL ERROR: subdirectory " + tmp / "gone" + " (DecodeDir) does not exist\n",
              testing::internal::GetCapturedStderr());
}

}  // namespace

namespace {

TEST(GatewayStart, AllocOrExitGivesZeroedStorage) {
    auto *block = static_cast<unsigned char *>(qv::AllocOrExit(4096));
    ASSERT_NE(nullptr, block);
    for (size_t i = 0; i < 4096; i++) ASSERT_EQ(0, block[i]);
    // Freed with std::free, so the block has to come from the malloc family.
    std::free(block);
}

}  // namespace
