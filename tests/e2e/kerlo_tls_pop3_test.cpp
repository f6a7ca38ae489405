// kerlo_tls_pop3_test.cpp - kerlo fetching mail from a real Dovecot that
// demands TLS (ssl = required): implicit TLS, STLS, a pinned fingerprint
// and APOP work; a wrong authority, a wrong host and a wrong fingerprint
// are refused with the reason and leave the mail on the server; a server
// without STLS ends the transfer; a wrong password is reported with the
// server's text; a password command runs and its output is never shown.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "support/dovecot_server.h"
#include "support/test_certificates.h"
#include "support/test_support.h"

namespace {

using qvtest::DovecotServer;
using qvtest::RunResult;
using qvtest::TempDir;
using qvtest::TestCertificates;
using qvtest::WriteFile;

// The tests share one Dovecot server and one certificate set, and SetUp resets the mailbox to this
// one message. Kerlo writes a configuration, with or without a POPPASS line, and runs a fetch
// against the port the test chose. The message count on the server then tells the outcome: 0 after
// a fetch that went through, 1 after a refused one. The text of the output tells at which step a
// run stopped, and the output and log are searched for the password where a login succeeds.
const char kMail[] = "From: ann@example.org\nTo: node@example.net\nSubject: hi\n\nsecured\n";

class KerloTlsPop3Test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        certs_ = new TestCertificates();
        qvtest::DovecotOptions options;
        options.certFile = certs_->certFile();
        options.keyFile = certs_->keyFile();
        options.apop = true;
        server_ = new DovecotServer("s3cret-Pass", options);
    }
    static void TearDownTestSuite() {
        // The server goes before the certificates, as it was started with paths that came from
        // certs_.
        delete server_;
        delete certs_;
    }
    void SetUp() override {
        ASSERT_EQ("", certs_->Error());
        ASSERT_EQ("", server_->Error());
        // The server outlives the single test, which may leave 0 or 1 messages behind. Without
        // clearing, leftovers would add up and the exact counts would fail.
        server_->Clear();
        server_->AddMessage(kMail);
    }

    // Runs kerlo with `lines` after the settings every run needs.
    RunResult Kerlo(const std::string &lines, const std::string &password = "s3cret-Pass") {
        // An empty password leaves the POPPASS line out altogether instead of writing an empty
        // one; the password command test relies on this. `lines` comes last, so each setting
        // before it has to end with its own newline.
        std::string cfg = "SOUPDIR " + dir.path() + "\nPOPUSER testuser\nLOGFILE " + dir.path() +
                          "kerlo.log\n" + (password.empty() ? "" : "POPPASS " + password + "\n") +
                          lines;
        WriteFile(dir / "kerlo.cfg", cfg);
        return qvtest::RunProgram(qvtest::KerloPath(),
                                  {"email", "fetch", "/verbose", "/config=" + dir / "kerlo.cfg"},
                                  dir.path());
    }
    std::string Log() { return qvtest::ReadFile(dir / "kerlo.log"); }
    // The newline is part of the result, so the next setting can be appended directly: port 5000
    // gives "localhost:5000" and a line end.
    std::string At(int port) { return "localhost:" + std::to_string(port) + "\n"; }

    static TestCertificates *certs_;
    static DovecotServer *server_;
    TempDir dir;
};

TestCertificates *KerloTlsPop3Test::certs_ = nullptr;
DovecotServer *KerloTlsPop3Test::server_ = nullptr;

TEST_F(KerloTlsPop3Test, EachModeFetchesOverTls) {
    const std::string ca = "TLSCAFILE " + certs_->caFile() + "\n";
    struct Case {
        const char *name;
        std::string lines;
    } cases[] = {
        {"implicit TLS", "POPTLS Yes\nPOPHOST " + At(server_->TlsPort()) + ca},
        {"STLS", "POPTLS STARTTLS\nPOPHOST " + At(server_->Port()) + ca},
        // A pinned certificate needs no authority and no name.
        {"pinned", "POPTLS Yes\nPOPHOST 127.0.0.1:" + std::to_string(server_->TlsPort()) +
                       "\nTLSFINGERPRINT " + certs_->Fingerprint() + "\n"},
        {"APOP over STLS", "POPTLS STARTTLS\nPOPAPOP Yes\nPOPHOST " + At(server_->Port()) + ca},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A successful fetch takes the message off the server. After the first case the mailbox is
        // empty, so it is filled again for the next one, on top of what SetUp did.
        server_->Clear();
        server_->AddMessage(kMail);
        RunResult r = Kerlo(c.lines);
        EXPECT_EQ(0, r.exitCode);
        EXPECT_NE(std::string::npos, r.out.find("+ TLS established (TLSv1.")) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("There are 1 messages")) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("+ POP3 session successfully terminated")) << r.out;
        // POP3 removes messages marked for deletion only when the session ends with QUIT, so a
        // count of 0 goes together with the "successfully terminated" line above.
        EXPECT_EQ(0u, server_->MessageCount());
        EXPECT_EQ(std::string::npos, Log().find("s3cret-Pass"));
        EXPECT_EQ(std::string::npos, r.out.find("s3cret-Pass"));
    }
}

TEST_F(KerloTlsPop3Test, CertificatesThatDoNotProveTheServerAreRefused) {
    // Each case breaks one thing and keeps the rest valid: "wrong host" uses the right authority
    // but connects by IP address, so only the name check can fail. A reason that ends in a newline
    // pins the end of the message; one without it, as for the system store, leaves the further
    // detail open.
    struct Case {
        const char *name;
        std::string lines;
        const char *reason;
    } cases[] = {
        {"wrong authority",
         "POPTLS Yes\nPOPHOST " + At(server_->TlsPort()) + "TLSCAFILE " + certs_->otherCaFile() +
             "\n",
         "! TLS with localhost failed: certificate verify failed: unable to get local issuer "
         "certificate\n"},
        {"system store", "POPTLS Yes\nPOPHOST " + At(server_->TlsPort()),
         "! TLS with localhost failed: certificate verify failed"},
        {"wrong host", "POPTLS Yes\nPOPHOST 127.0.0.1:" + std::to_string(server_->TlsPort()) +
                           "\nTLSCAFILE " + certs_->caFile() + "\n",
         "! TLS with 127.0.0.1 failed: certificate verify failed: IP address mismatch\n"},
        {"wrong fingerprint",
         "POPTLS STARTTLS\nPOPHOST " + At(server_->Port()) + "TLSFINGERPRINT " +
             std::string(64, 'a') + "\n",
         "! TLS with localhost failed: certificate fingerprint does not match TLSFINGERPRINT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = Kerlo(c.lines);
        // A refused transfer still exits with 0, so the refusal can only be told from the output
        // and the mailbox.
        EXPECT_EQ(0, r.exitCode);
        EXPECT_NE(std::string::npos, r.out.find(c.reason)) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("(skipping email fetch)")) << r.out;
        // The missing USER step means that the session stopped before the login, so no password
        // was sent.
        EXPECT_EQ(std::string::npos, r.out.find("+ Sending USER")) << r.out;
        // The mailbox is not refilled in this loop. The message from SetUp has to survive all four
        // cases, and a case that removed it would make the later ones fail too.
        EXPECT_EQ(1u, server_->MessageCount());
    }
}

TEST_F(KerloTlsPop3Test, ServerWithoutStlsEndsTheTransferBeforeTheLogin) {
    // Built without options, and so without a certificate, unlike the shared server. SetUp checks
    // only the shared one, so this one's error is checked here.
    DovecotServer plain;
    ASSERT_EQ("", plain.Error());
    plain.AddMessage(kMail);
    // No TLSCAFILE is needed, because the run ends before a certificate could be checked.
    RunResult r = Kerlo("POPTLS STARTTLS\nPOPHOST " + At(plain.Port()));
    EXPECT_NE(std::string::npos, r.out.find("! POP3 server refused STLS - no login without TLS\n"))
        << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("+ Sending USER")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("(skipping email fetch)")) << r.out;
    EXPECT_EQ(1u, plain.MessageCount());
}

TEST_F(KerloTlsPop3Test, WrongPasswordIsReportedWithTheServersText) {
    // Only the password differs from a working setup, so TLS succeeds and the refusal comes from
    // the login itself.
    RunResult r = Kerlo("POPTLS Yes\nPOPHOST " + At(server_->TlsPort()) + "TLSCAFILE " +
                            certs_->caFile() + "\n",
                        "wrong-Pass");
    EXPECT_NE(std::string::npos,
              r.out.find("POP3 host returned error: -ERR [AUTH] Authentication failed."))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("(skipping email fetch)")) << r.out;
    EXPECT_EQ(1u, server_->MessageCount());
}

TEST_F(KerloTlsPop3Test, PasswordCommandRunsAndItsOutputIsNeverShown) {
    // The command gets its words without a shell: the quoted word arrives
    // whole, and the semicolon is no command separator.
    std::string script = dir / "pw.sh";
    // The script exits with 7 unless it gets exactly the expected first two words, so a badly
    // split command line shows up as a failed command. The second echo checks that only the first
    // output line is used as the password.
    WriteFile(script,
              "#!/bin/sh\n[ \"$1\" = 'the account' ] && [ \"$2\" = ';' ] || exit 7\n"
              "echo s3cret-Pass\necho second line ignored\n");
    // The script is started by its path, which needs the execute bit.
    chmod(script.c_str(), 0700);
    std::string tls = "POPTLS Yes\nPOPHOST " + At(server_->TlsPort()) + "TLSCAFILE " +
                      certs_->caFile() + "\n";
    // The empty password drops POPPASS from the configuration, so the login can succeed only with
    // what the script prints.
    RunResult r = Kerlo(tls + "POPPASSCMD " + script + " 'the account' ;\n", "");
    EXPECT_NE(std::string::npos, r.out.find("There are 1 messages")) << r.out;
    EXPECT_EQ(0u, server_->MessageCount());
    // The password could leak through either output stream or the log, so all three are searched.
    for (const std::string &text : {r.out, r.err, Log()}) {
        EXPECT_EQ(std::string::npos, text.find("s3cret-Pass")) << text;
        EXPECT_EQ(std::string::npos, text.find("second line")) << text;
    }

    // A command that fails ends the transfer before any connection.
    server_->AddMessage(kMail);
    // The word "other" fails the script's first comparison, which gives the status 7 expected
    // below.
    r = Kerlo(tls + "POPPASSCMD " + script + " other\n", "");
    EXPECT_NE(std::string::npos, r.out.find("! POP3 password command exited with status 7\n"))
        << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("Fetching email from")) << r.out;
    // This is the message added just before the second run; the first run had emptied the mailbox.
    EXPECT_EQ(1u, server_->MessageCount());
}

}  // namespace
