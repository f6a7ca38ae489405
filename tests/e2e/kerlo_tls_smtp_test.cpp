// kerlo_tls_smtp_test.cpp - kerlo posting mail to a real SMTP server
// (aiosmtpd) that demands TLS and a login: STARTTLS with AUTH PLAIN or
// LOGIN, implicit TLS, XOAUTH2 with a token from a command; a wrong
// password reported with the server's text; a server without STARTTLS, a
// certificate for another name and a login without TLS refused.  Mail not
// sent stays queued, and no password or token reaches the log.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/smtp_server.h"
#include "support/test_certificates.h"
#include "support/test_support.h"

namespace {

using qvtest::RunResult;
using qvtest::SmtpServer;
using qvtest::SmtpServerOptions;
using qvtest::TempDir;
using qvtest::WriteFile;

// Only the certificates are shared here; the tests build their own SMTP servers, because the cases
// differ in what the server offers. Secured gives the options of a server with TLS and a login,
// which a test then adjusts. Post queues one mail in the soup folder, writes the configuration and
// runs the program against the given server. The outcome is read from two sides: the mails the
// server took, and whether the queue file is still there.
const char kMail[] = "From: sysop@node.example.net\nTo: ann@example.org\nSubject: s\n\nover TLS\n";

class KerloTlsSmtpTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { certs_ = new qvtest::TestCertificates(); }
    static void TearDownTestSuite() { delete certs_; }
    // Secured reads paths from certs_, so a failed certificate setup has to stop the test before
    // its body runs.
    void SetUp() override { ASSERT_EQ("", certs_->Error()); }

    // With the default argument the server expects STARTTLS; true makes it speak TLS from the
    // first byte. The certificate, key and login are the same either way.
    SmtpServerOptions Secured(bool implicit = false) {
        SmtpServerOptions o;
        o.certFile = certs_->certFile();
        o.keyFile = certs_->keyFile();
        o.implicitTls = implicit;
        o.user = "node";
        o.password = "mail-Secret";
        return o;
    }

    // Queues one mail and runs kerlo with `lines` against `server`.
    RunResult Post(const SmtpServer &server, const std::string &lines) {
        // An existing folder is no error here, so a test may call Post repeatedly. The queue files
        // are written anew each time, so a mail kept by a refused run is replaced, not doubled.
        std::filesystem::create_directories(soup);
        WriteFile(soup + "MAIL0000.MSG", qvtest::SoupBinaryRecords({kMail}));
        WriteFile(soup + "REPLIES", "MAIL0000\tmail\tbn\n");
        // No SMTPUSER or password is set here, so a case without a login simply leaves them out of
        // `lines`.
        WriteFile(dir / "kerlo.cfg", "SOUPDIR " + soup + "\nHOSTNAME node.example.net\n" +
                                         "SMTPHOST localhost:" + std::to_string(server.Port()) +
                                         "\nTLSCAFILE " + certs_->caFile() + "\nLOGFILE " +
                                         dir.path() + "kerlo.log\n" + lines);
        return qvtest::RunProgram(qvtest::KerloPath(),
                                  {"email", "post", "/verbose", "/config=" + dir / "kerlo.cfg"},
                                  dir.path());
    }
    bool Queued() { return qvtest::FileExists(soup + "MAIL0000.MSG"); }
    // A part of a secret is enough as argument: "ya29" covers both tokens of the XOAUTH2 test, and
    // "Secret" covers both mail-Secret and wrong-Secret.
    void ExpectNoSecret(const RunResult &r, const std::string &secret) {
        for (const std::string &text : {r.out, r.err, qvtest::ReadFile(dir / "kerlo.log")})
            EXPECT_EQ(std::string::npos, text.find(secret)) << text;
    }

    static qvtest::TestCertificates *certs_;
    TempDir dir;
    // Reads dir, so it has to be declared after it.
    std::string soup = dir.path() + "soup/";
};

qvtest::TestCertificates *KerloTlsSmtpTest::certs_ = nullptr;

TEST_F(KerloTlsSmtpTest, LoginOverEachKindOfTls) {
    // `mechanisms` goes to the server and `verbose` is the step expected from kerlo. The empty
    // string leads to AUTH PLAIN, while a server limited to LOGIN makes kerlo use AUTH LOGIN.
    struct Case {
        const char *name;
        bool implicit;
        const char *mechanisms;
        const char *tls;
        const char *verbose;
    } cases[] = {
        {"STARTTLS, AUTH PLAIN", false, "", "SMTPTLS STARTTLS\n", "+ Sending AUTH PLAIN"},
        {"STARTTLS, AUTH LOGIN", false, "LOGIN", "SMTPTLS STARTTLS\n", "+ Sending AUTH LOGIN"},
        {"implicit TLS", true, "", "SMTPTLS Yes\n", "+ Sending AUTH PLAIN"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SmtpServerOptions o = Secured(c.implicit);
        o.mechanisms = c.mechanisms;
        // The server lives for one pass of the loop, so its mail list starts empty and the count
        // of 1 below belongs to this case alone.
        SmtpServer server(o);
        ASSERT_EQ("", server.Error());
        // The conversion to std::string is needed because + cannot join a char pointer and a
        // literal.
        RunResult r = Post(server, std::string(c.tls) + "SMTPUSER node\nSMTPPASS mail-Secret\n");
        EXPECT_EQ(0, r.exitCode);
        EXPECT_NE(std::string::npos, r.out.find("+ TLS established (TLSv1.")) << r.out;
        EXPECT_NE(std::string::npos, r.out.find(c.verbose)) << r.out;
        // Fatal, unlike the checks around it, because reading Mails()[0] from an empty list would
        // be undefined.
        ASSERT_EQ(1u, server.Mails().size()) << r.out;
        EXPECT_EQ("sysop@node.example.net", server.Mails()[0].from);
        EXPECT_FALSE(Queued());
        ExpectNoSecret(r, "mail-Secret");
    }
}

TEST_F(KerloTlsSmtpTest, XOAuth2TokenFromACommand) {
    SmtpServerOptions o = Secured();
    // PLAIN is offered as well, so XOAUTH2 is not the only choice; the configuration asks for it
    // by name.
    o.mechanisms = "PLAIN,XOAUTH2";
    o.token = "ya29.token-from-the-helper";
    SmtpServer server(o);
    ASSERT_EQ("", server.Error());
    std::string helper = dir / "token.sh";
    // The helper prints its first argument, so one script can supply both the accepted and the
    // refused token.
    WriteFile(helper, "#!/bin/sh\necho \"$1\"\n");
    chmod(helper.c_str(), 0700);
    const std::string base = "SMTPTLS STARTTLS\nSMTPUSER node\nSMTPAUTHMECH XOAUTH2\n";
    RunResult r = Post(server, base + "SMTPPASSCMD " + helper + " ya29.token-from-the-helper\n");
    EXPECT_NE(std::string::npos, r.out.find("+ Sending AUTH XOAUTH2")) << r.out;
    EXPECT_EQ(1u, server.Mails().size()) << r.out;
    EXPECT_FALSE(Queued());
    ExpectNoSecret(r, "ya29");

    // A token the server does not take: its refusal, the mail kept.
    r = Post(server, base + "SMTPPASSCMD " + helper + " ya29.expired\n");
    EXPECT_NE(std::string::npos, r.out.find("SMTP host returned error: 535")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("! SMTP login failed\n")) << r.out;
    // The server is the one from the first run, so the count stays at 1: the first mail is still
    // held and the second was not taken.
    EXPECT_EQ(1u, server.Mails().size());
    EXPECT_TRUE(Queued());
    ExpectNoSecret(r, "ya29");
}

TEST_F(KerloTlsSmtpTest, RefusedSessionsKeepTheMailQueued) {
    // This server has no certificate but accepts a login in the clear, so in the "login without
    // TLS" case the refusal is kerlo's own and not the server's.
    SmtpServerOptions plainLogin;
    plainLogin.user = "node";
    plainLogin.password = "mail-Secret";
    plainLogin.loginWithoutTls = true;
    SmtpServerOptions otherName = Secured();
    // Certificate and key are replaced together, since a key fits only its own certificate. The
    // login stays as Secured set it.
    otherName.certFile = certs_->otherCertFile();
    otherName.keyFile = certs_->otherKeyFile();
    // The first reason is the server's reply and ends in its CR LF; the others are kerlo's own
    // messages, which start with "!" and end in a plain newline. The empty braces stand for
    // default options, a server with neither certificate nor login.
    struct Case {
        const char *name;
        SmtpServerOptions server;
        std::string lines;
        const char *reason;
    } cases[] = {
        {"wrong password", Secured(), "SMTPTLS STARTTLS\nSMTPUSER node\nSMTPPASS wrong-Secret\n",
         "SMTP host returned error: 535 5.7.8 Authentication credentials invalid\r\n"},
        {"no STARTTLS offered", {}, "SMTPTLS STARTTLS\n",
         "! SMTP server offers no STARTTLS - no mail is sent without TLS\n"},
        {"certificate for another name", otherName, "SMTPTLS STARTTLS\n",
         "! TLS with localhost failed: certificate verify failed: hostname mismatch\n"},
        {"login without TLS", plainLogin, "SMTPUSER node\nSMTPPASS mail-Secret\n",
         "! SMTP login needs TLS (SMTPTLS), or SMTPAUTHPLAIN Yes\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SmtpServer server(c.server);
        ASSERT_EQ("", server.Error());
        RunResult r = Post(server, c.lines);
        EXPECT_NE(std::string::npos, r.out.find(c.reason)) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("(skipping email post)")) << r.out;
        EXPECT_TRUE(server.Mails().empty());
        EXPECT_TRUE(Queued());
        // REPLIES has to stay along with the mail file, because it is the listing that announces
        // the mail.
        EXPECT_TRUE(qvtest::FileExists(soup + "REPLIES"));
        ExpectNoSecret(r, "Secret");
    }
    // The operator may allow the login without TLS.
    SmtpServer server(plainLogin);
    // Server and login are those of the last case above. Only SMTPAUTHPLAIN Yes is added, so that
    // line alone turns the refusal into a sent mail.
    RunResult r = Post(server, "SMTPUSER node\nSMTPPASS mail-Secret\nSMTPAUTHPLAIN Yes\n");
    EXPECT_EQ(1u, server.Mails().size()) << r.out;
    EXPECT_FALSE(Queued());
}

}  // namespace
