// kerlo_config_test.cpp - readconfigfile: keywords, limits, path rules,
// FETCHONLY accumulation, includes and the warnings.

#include "fetcher/kerlo_config.h"

#include <gtest/gtest.h>

#include <string>

#include "common/limits.h"
#include "support/test_support.h"

namespace qv {
namespace {

using qvtest::TempDir;
using qvtest::WriteFile;

struct Read {
    bool ok;
    std::string err;
};

Read ReadConfig(KerloConfig &cfg, const std::string &path) {
    ::testing::internal::CaptureStderr();
    bool ok = readconfigfile(cfg, path);
    return {ok, ::testing::internal::GetCapturedStderr()};
}

TEST(KerloConfigTest, KeywordsAndValues) {
    TempDir dir;
    std::string long79(79, 'd');
    WriteFile(dir / "k.cfg",
              "; a comment\n"
              "\n"
              "soupdir /var/soup\r\n"
              "PopHost   pop.example.net:1100\n"
              "POPUSER node user\n"
              "POPPASS  pass word \n"
              "SMTPHOST [::1]:2525\n"
              "NNTPHOST news\n"
              "HOSTNAME node.example.net\n"
              "NEWSGROUPS groups.txt\n"
              "LOGFILE kerlo.log\n"
              "FETCHONLY a@example.org\n"
              "FETCHONLY b@example.org\n"
              "POPHOST later.example.net\n");
    KerloConfig cfg;
    cfg.programdir = "/opt/kerlo/";
    Read r = ReadConfig(cfg, dir / "k.cfg");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ("", r.err);
    EXPECT_EQ("/var/soup/", cfg.soupdir);
    EXPECT_EQ("later.example.net", cfg.pophost);
    EXPECT_EQ("node user", cfg.popuser);
    EXPECT_EQ("pass word ", cfg.poppass);
    EXPECT_EQ("[::1]:2525", cfg.smtphost);
    EXPECT_EQ("news", cfg.nntphost);
    EXPECT_EQ("node.example.net", cfg.hostname);
    EXPECT_EQ("groups.txt", cfg.newsgroupsfile);
    EXPECT_EQ("/opt/kerlo/kerlo.log", cfg.logfile);
    EXPECT_EQ((std::vector<std::string>{"a@example.org", "b@example.org"}), cfg.fetchonlyaddr);

    struct Row {
        std::string line;
        std::string soupdir;
    } rows[] = {
        {"SOUPDIR c:\\soup", "c:\\soup/"},
        {"SOUPDIR " + long79, long79},
        {"SOUPDIR " + long79 + "xyz", long79},
        {"SOUPDIR /soup/", "/soup/"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line);
        WriteFile(dir / "s.cfg", row.line + "\n");
        KerloConfig c;
        ASSERT_TRUE(ReadConfig(c, dir / "s.cfg").ok);
        EXPECT_EQ(row.soupdir, c.soupdir);
    }
}

TEST(KerloConfigTest, Warnings) {
    TempDir dir;
    std::string text = "SOUPDIR\t/soup\n POPHOST x\nBOGUS 1\n";
    for (int i = 0; i < 513; ++i) text += "FETCHONLY user" + std::to_string(i) + "@example.org\n";
    WriteFile(dir / "w.cfg", text);
    KerloConfig cfg;
    Read r = ReadConfig(cfg, dir / "w.cfg");
    ASSERT_TRUE(r.ok);
    std::string path = dir / "w.cfg";
    EXPECT_EQ("Warning: unknown keyword in line 1 of " + path + "\n\n" +
                  "Warning: unknown keyword in line 2 of " + path + "\n\n" +
                  "Warning: unknown keyword in line 3 of " + path + "\n\n" +
                  "Warning: too many FetchOnly keywords in line 516 of " + path + "\n\n",
              r.err);
    EXPECT_EQ(512u, cfg.fetchonlyaddr.size());
    EXPECT_EQ("user511@example.org", cfg.fetchonlyaddr.back());
    EXPECT_EQ("", cfg.soupdir);
}

TEST(KerloConfigTest, TlsAndLoginKeywords) {
    TempDir dir;
    WriteFile(dir / "t.cfg",
              "POPTLS yes\nSMTPTLS starttls\nNNTPTLS No\nTLSCAFILE ca.pem\n"
              "TLSFINGERPRINT " + std::string(64, 'F') + "\n"
              "POPAPOP Yes\nPOPAUTHMECH xoauth2\nSMTPUSER node@example.net\nSMTPPASS p w\n"
              "SMTPAUTHMECH PASSWORD\nSMTPAUTHPLAIN Yes\nNNTPUSER reader\nNNTPPASS n\n"
              "POPPASSCMD pass show \"mail box\"\nBOUNCES yes\n"
              // Values the keywords do not take: warned, the setting unchanged.
              "NNTPTLS maybe\nPOPAPOP perhaps\nSMTPAUTHMECH CRAM-MD5\nTLSFINGERPRINT 12:34\n");
    KerloConfig cfg;
    cfg.programdir = "/opt/kerlo/";
    Read r = ReadConfig(cfg, dir / "t.cfg");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(TlsMode::Implicit, cfg.poptls);
    EXPECT_EQ(TlsMode::StartTls, cfg.smtptls);
    EXPECT_EQ(TlsMode::No, cfg.nntptls);
    EXPECT_EQ("/opt/kerlo/ca.pem", cfg.tls.cafile);
    EXPECT_EQ(std::vector<std::string>{std::string(64, 'f')}, cfg.tls.fingerprints);
    EXPECT_TRUE(cfg.popapop);
    EXPECT_EQ(AuthMech::XOAuth2, cfg.popauthmech);
    EXPECT_EQ(AuthMech::Password, cfg.smtpauthmech);
    EXPECT_EQ("node@example.net", cfg.smtpuser);
    EXPECT_EQ("p w", cfg.smtppass);
    EXPECT_TRUE(cfg.smtpauthplain);
    EXPECT_EQ("reader", cfg.nntpuser);
    EXPECT_EQ("pass show \"mail box\"", cfg.poppasscmd);
    EXPECT_TRUE(cfg.bounces);
    std::string path = dir / "t.cfg";
    EXPECT_EQ("Warning: TLS mode must be No, STARTTLS or Yes in line 16 of " + path + "\n\n" +
                  "Warning: value must be Yes or No in line 17 of " + path + "\n\n" +
                  "Warning: authentication mechanism must be PASSWORD or XOAUTH2 in line 18 of " +
                  path + "\n\n" +
                  "Warning: fingerprint must be 64 hexadecimal digits (SHA-256), at most 16 of them "
                  "in line 19 of " + path + "\n\n",
              r.err);

    // Without the keywords everything is plain, as before.
    KerloConfig plain;
    EXPECT_EQ(TlsMode::No, plain.poptls);
    EXPECT_EQ(TlsMode::No, plain.smtptls);
    EXPECT_FALSE(plain.bounces);
    EXPECT_FALSE(plain.smtpauthplain);
}

TEST(KerloConfigTest, FingerprintForms) {
    std::string hex(64, 'a');
    std::string colons;
    for (size_t i = 0; i < 64; i += 2) colons += (i ? ":" : "") + std::string("A9");
    struct Row {
        std::string text;
        bool ok;
    } rows[] = {
        {hex, true},           {colons, true},          {hex.substr(1), false},
        {hex + "a", false},    {"g" + hex.substr(1), false}, {":" + colons, false},
        {colons + ":", false}, {"A:9" + colons.substr(3), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        std::string out;
        EXPECT_EQ(row.ok, parsefingerprint(row.text, out));
        if (row.ok) {
            EXPECT_EQ(64u, out.size());
        }
    }
    std::string out;
    ASSERT_TRUE(parsefingerprint(colons, out));
    std::string want;
    for (int i = 0; i < 32; ++i) want += "a9";
    EXPECT_EQ(want, out);
}

TEST(KerloConfigTest, IncludesAndUnreadableFiles) {
    TempDir dir;
    WriteFile(dir / "main.cfg", "POPUSER first\nINCLUDE " + dir.path() + "inc.cfg\nINCLUDE " +
                                    dir.path() + "missing.cfg\nPOPHOST after\n");
    WriteFile(dir / "inc.cfg", "POPUSER second\nPOPHOST inner\n");
    KerloConfig cfg;
    Read r = ReadConfig(cfg, dir / "main.cfg");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ("second", cfg.popuser);
    EXPECT_EQ("after", cfg.pophost);
    EXPECT_EQ("Error: can't read " + dir.path() + "missing.cfg\n", r.err);

    // A file that includes itself ends with a warning instead of looping.
    WriteFile(dir / "self.cfg", "FETCHONLY x@example.org\nINCLUDE " + dir.path() + "self.cfg\n");
    KerloConfig self;
    Read s = ReadConfig(self, dir / "self.cfg");
    ASSERT_TRUE(s.ok);
    EXPECT_NE(std::string::npos, s.err.find("Warning: include files nested too deeply in line 2"));
    EXPECT_EQ(static_cast<size_t>(kMaxIncludeDepth), self.fetchonlyaddr.size());

    KerloConfig none;
    Read missing = ReadConfig(none, dir / "nothing.cfg");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ("Error: can't read " + dir.path() + "nothing.cfg\n", missing.err);
}

}  // namespace
}  // namespace qv
