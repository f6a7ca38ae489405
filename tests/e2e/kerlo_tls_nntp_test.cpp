// kerlo_tls_nntp_test.cpp - kerlo fetching and posting news with a real
// INN that wants TLS and a login: STARTTLS on innd's port, implicit TLS
// on a stand-alone nnrpd, AUTHINFO against a password file; a wrong
// password reported with the server's text and the newsgroup list left
// as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/inn_server.h"
#include "support/test_certificates.h"
#include "support/test_support.h"

namespace {

using qvtest::InnServer;
using qvtest::RunResult;
using qvtest::TempDir;
using qvtest::WriteFile;

// One certificate set and one news server are built once and shared by the tests, while dir and
// soup are new for each test. Kerlo writes a configuration from fixed settings plus the lines a
// test passes in, runs the program in dir and hands back its output. The tests then compare that
// output with newsrc, the soup folder and the server's articles. Articles posted by one test stay
// on the server, so the fetch test, which expects a single message, has to run before the one that
// posts.
class KerloTlsNntpTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        certs_ = new qvtest::TestCertificates();
        qvtest::InnOptions options;
        options.certFile = certs_->certFile();
        options.keyFile = certs_->keyFile();
        options.user = "reader";
        options.password = "news-Secret";
        // The options must be complete here, since the server is constructed from them.
        server_ = new InnServer({"local.test"}, options);
        // This becomes article 1 of the group, the upper end of the range "0-1" that the fetch
        // test expects in newsrc.
        server_->Post({"From: ann@example.org\nNewsgroups: local.test\nSubject: one\n\nfirst\n"});
    }
    static void TearDownTestSuite() {
        delete server_;
        delete certs_;
    }
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so a helper that could not start is
        // reported by its own error text.
        ASSERT_EQ("", certs_->Error());
        ASSERT_EQ("", server_->Error());
        std::filesystem::create_directories(soup);
    }

    RunResult Kerlo(const std::vector<std::string> &words, const std::string &lines) {
        // The / binds tighter than +, so each path is joined before the text around it. Host, TLS
        // mode and NNTPPASS are not set here and must come in `lines`.
        WriteFile(dir / "kerlo.cfg", "SOUPDIR " + soup + "\nNEWSGROUPS " + dir / "newsrc" +
                                         "\nTLSCAFILE " + certs_->caFile() + "\nLOGFILE " +
                                         dir / "kerlo.log" + "\nNNTPUSER reader\n" + lines);
        std::vector<std::string> args = words;
        args.push_back("/verbose");
        args.push_back("/config=" + dir / "kerlo.cfg");
        return qvtest::RunProgram(qvtest::KerloPath(), args, dir.path());
    }
    std::string Host(int port) { return "NNTPHOST localhost:" + std::to_string(port) + "\n"; }

    static qvtest::TestCertificates *certs_;
    static InnServer *server_;
    TempDir dir;
    // Members are initialized in declaration order, so dir has to stay above soup.
    std::string soup = dir.path() + "soup/";
};

qvtest::TestCertificates *KerloTlsNntpTest::certs_ = nullptr;
InnServer *KerloTlsNntpTest::server_ = nullptr;

TEST_F(KerloTlsNntpTest, FetchesOverStartTlsAndImplicitTls) {
    struct Case {
        const char *name;
        std::string lines;
    } cases[] = {
        {"STARTTLS", "NNTPTLS STARTTLS\n" + Host(server_->Port())},
        {"implicit TLS", "NNTPTLS Yes\n" + Host(server_->TlsPort())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same dir. Without this reset the second would start from "local.test:
        // 0-1" and find no new article; removing AREAS makes the check below prove that this run
        // wrote it.
        WriteFile(dir / "newsrc", "local.test\n");
        std::filesystem::remove(soup + "AREAS");
        RunResult r = Kerlo({"news", "fetch"}, c.lines + "NNTPPASS news-Secret\n");
        EXPECT_NE(std::string::npos, r.out.find("+ TLS established (TLSv1.")) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("+ Sending AUTHINFO...")) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("There are 1 new messages")) << r.out;
        EXPECT_NE(std::string::npos, qvtest::ReadFile(soup + "AREAS").find("\tlocal.test\tBn\n"));
        EXPECT_EQ("local.test: 0-1\n", qvtest::ReadFile(dir / "newsrc"));
        EXPECT_EQ(std::string::npos, qvtest::ReadFile(dir / "kerlo.log").find("news-Secret"));
        EXPECT_EQ(std::string::npos, r.out.find("news-Secret"));
    }
}

TEST_F(KerloTlsNntpTest, PostsOverTlsWithALogin) {
    WriteFile(soup + "NEWS0000.MSG",
              qvtest::SoupBinaryRecords(
                  {"From: bob@example.org\nNewsgroups: local.test\nSubject: posted\n\nover TLS\n"}));
    // The first field must match the base name of the .MSG file, as it ties the listing to the
    // article.
    WriteFile(soup + "REPLIES", "NEWS0000\tnews\tBn\n");
    RunResult r =
        Kerlo({"news", "post"}, "NNTPTLS STARTTLS\n" + Host(server_->Port()) + "NNTPPASS news-Secret\n");
    EXPECT_NE(std::string::npos, r.out.find("* Posting article to local.test")) << r.out;
    EXPECT_FALSE(qvtest::FileExists(soup + "NEWS0000.MSG")) << r.out;
    bool found = false;
    // The group also holds the article from the suite setup, so the posted one is looked for by
    // its subject.
    for (const std::string &a : server_->Articles("local.test"))
        found = found || a.find("Subject: posted\n") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(KerloTlsNntpTest, WrongPasswordIsReportedAndNothingIsMarkedSeen) {
    WriteFile(dir / "newsrc", "local.test\n");
    RunResult r =
        Kerlo({"news", "fetch"}, "NNTPTLS Yes\n" + Host(server_->TlsPort()) + "NNTPPASS wrong\n");
    EXPECT_NE(std::string::npos, r.out.find("NNTP host returned error: 481")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("! NNTP login failed\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("(skipping news fetch)")) << r.out;
    // A line without a range means that no article has been marked as read.
    EXPECT_EQ("local.test\n", qvtest::ReadFile(dir / "newsrc"));
    EXPECT_FALSE(qvtest::FileExists(soup + "AREAS"));
}

}  // namespace
