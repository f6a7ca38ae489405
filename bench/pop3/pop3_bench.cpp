// pop3_bench.cpp - fetching a large mailbox from a local Dovecot POP3
// server: kerlo beside a raw loopback copy of the same bytes and beside the
// POP3 clients mpop and fetchmail doing the same fetch, as times and ratios
// to the raw copy.
//
// The mailbox: 20,000 mails (argument 1 changes the count), sizes spread
// log-uniformly from 1 to 50 KB, every 500th mail 1 MB; about 300 MB on the
// wire.  Every client keeps the mail on the server (kerlo /test, mpop and
// fetchmail keep), so each fetches the same mailbox; an untimed kerlo run
// first lets Dovecot build its index.  mpop delivers into an mbox file,
// fetchmail into a BSMTP file (no process per message).  Clients that are
// not installed are reported and left out.
//
// Then the same fetch over TLS (Dovecot's implicit-TLS port, certificates
// of a test authority): kerlo beside mpop over TLS.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.h"
#include "support/dovecot_server.h"
#include "support/test_certificates.h"
#include "support/test_support.h"

namespace {

using qvbench::Clock;
using qvbench::Result;
using qvbench::Seconds;

// One mail of about `size` bytes: headers, then text lines of 20 to 76
// characters, some beginning with a dot.
std::string MakeMail(std::mt19937 &rng, int number, size_t size) {
    std::string m = "From: Sender " + std::to_string(number) + " <sender" +
                    std::to_string(number % 97) + "@example.org>\n" +
                    "To: node@example.net\nSubject: bench mail " + std::to_string(number) +
                    "\nMessage-ID: <" + std::to_string(number) + "@bench.example>\n\n";
    std::uniform_int_distribution<int> len(20, 76);
    std::uniform_int_distribution<int> letter('a', 'z');
    while (m.size() < size) {
        int n = len(rng);
        if (n % 13 == 0) m += '.';
        for (int i = 0; i < n; ++i)
            m += static_cast<char>(n % 7 == 0 && i % 6 == 5 ? ' ' : letter(rng));
        m += '\n';
    }
    return m;
}

// The bytes a POP3 server sends for one mail: the answer line, the mail
// with CR LF line ends and dot-stuffing, and the end mark.
void AppendWire(std::string &out, const std::string &mail) {
    out += "+OK\r\n";
    qvbench::AppendWire(out, mail);
    out += ".\r\n";
}

}  // namespace

int main(int argc, char **argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    if (count <= 0) count = 20000;
    qvtest::TestCertificates certs;
    qvtest::DovecotOptions tls;
    tls.certFile = certs.certFile();
    tls.keyFile = certs.keyFile();
    tls.tlsRequired = false;
    qvtest::DovecotServer server("s3cret-Pass", tls);
    if (!certs.Error().empty() || !server.Error().empty()) {
        std::printf("pop3: Dovecot not available: %s\n", server.Error().c_str());
        return 0;
    }
    std::mt19937 rng(20260101);
    std::uniform_real_distribution<double> logSize(std::log(1024.0), std::log(50.0 * 1024));
    std::string wire;
    size_t mailBytes = 0;
    for (int i = 0; i < count; ++i) {
        size_t size =
            i % 500 == 499 ? size_t{1} << 20 : static_cast<size_t>(std::exp(logSize(rng)));
        std::string mail = MakeMail(rng, i, size);
        mailBytes += mail.size();
        AppendWire(wire, mail);
        server.AddMessage(mail);
    }
    std::printf("pop3: %d mails, %.1f MB stored, %.1f MB on the wire\n", count, mailBytes / 1e6,
                wire.size() / 1e6);

    qvtest::TempDir dir;
    std::string soup = dir.path() + "soup/";
    std::filesystem::create_directory(soup);
    const std::string login = "SOUPDIR " + soup + "\nPOPUSER " + server.User() + "\nPOPPASS " +
                              server.Password() + "\n";
    const std::string plainConfig = login + "POPHOST 127.0.0.1:" + std::to_string(server.Port()) + "\n";
    const std::string tlsConfig = login + "POPHOST localhost:" + std::to_string(server.TlsPort()) +
                                  "\nPOPTLS Yes\nTLSCAFILE " + certs.caFile() + "\n";
    std::vector<std::string> env = {"HOME=" + dir.path()};
    auto runKerlo = [&](const std::string &config) {
        qvtest::WriteFile(dir / "kerlo.cfg", config);
        std::filesystem::remove_all(soup);
        std::filesystem::create_directory(soup);
        auto start = Clock::now();
        qvtest::RunResult r = qvtest::RunProgram(
            qvtest::KerloPath(), {"email", "fetch", "/test", "/config=" + dir.path() + "kerlo.cfg"},
            dir.path(), env, "", 3600);
        double t = Seconds(start);
        auto stored = std::filesystem::file_size(soup + "00000000.MSG");
        bool ok = r.exitCode == 0 && stored == mailBytes + 4u * static_cast<unsigned>(count);
        return ok ? t : -1.0;
    };

    std::vector<Result> results;
    runKerlo(plainConfig);  // untimed: Dovecot indexes the mailbox
    results.push_back({"raw loopback copy", qvbench::RawLoopbackCopy(wire), ""});
    wire.clear();
    wire.shrink_to_fit();
    double kerlo = runKerlo(plainConfig);
    results.push_back({"kerlo", kerlo, kerlo < 0 ? "fetch incomplete" : ""});

    if (qvbench::Installed("/usr/bin/mpop")) {
        std::string pw = dir / "pw.sh";
        qvtest::WriteFile(pw, "#!/bin/sh\necho '" + server.Password() + "'\n");
        chmod(pw.c_str(), 0700);
        std::string mbox = dir / "mpop.mbox";
        auto start = Clock::now();
        qvtest::RunResult r = qvtest::RunProgram(
            "/usr/bin/mpop",
            {"--host=127.0.0.1", "--port=" + std::to_string(server.Port()), "--tls=off",
             "--auth=user", "--user=" + server.User(), "--passwordeval=" + pw, "--keep=on",
             "--only-new=off", "--received-header=off", "--delivery=mbox," + mbox,
             "--uidls-file=" + dir.path() + "mpop.uidls", "--quiet"},
            dir.path(), env, "", 3600);
        double t = Seconds(start);
        results.push_back({"mpop", r.exitCode == 0 ? t : -1.0, r.exitCode == 0 ? "" : r.err});
    } else {
        results.push_back({"mpop", -1, "not installed (apt-get install mpop)"});
    }

    if (qvbench::Installed("/usr/bin/fetchmail")) {
        std::string rc = dir / "fetchmailrc";
        qvtest::WriteFile(rc, "poll 127.0.0.1 service " + std::to_string(server.Port()) +
                                  " protocol pop3 auth password no uidl\n  user \"" +
                                  server.User() + "\" password \"" + server.Password() +
                                  "\" keep fetchall sslproto ''\n");
        chmod(rc.c_str(), 0600);
        auto start = Clock::now();
        qvtest::RunResult r = qvtest::RunProgram(
            "/usr/bin/fetchmail",
            {"-f", rc, "--nodetach", "--nosyslog", "--silent", "--idfile", dir.path() + "fm.ids",
             "--pidfile", dir.path() + "fm.pid", "--bsmtp", dir.path() + "fetchmail.bsmtp"},
            dir.path(), env, "", 3600);
        double t = Seconds(start);
        bool ok = r.exitCode == 0;
        results.push_back({"fetchmail", ok ? t : -1.0, ok ? "" : r.err});
    } else {
        results.push_back({"fetchmail", -1, "not installed (apt-get install fetchmail)"});
    }

    qvbench::PrintResults("pop3", results, {"mpop", "fetchmail"});

    // The same over TLS.
    std::vector<Result> secured;
    secured.push_back(results[0]);
    double kerloTls = runKerlo(tlsConfig);
    secured.push_back({"kerlo", kerloTls, kerloTls < 0 ? "fetch incomplete" : ""});
    if (qvbench::Installed("/usr/bin/mpop")) {
        std::string mbox = dir / "mpop-tls.mbox";
        auto start = Clock::now();
        qvtest::RunResult r = qvtest::RunProgram(
            "/usr/bin/mpop",
            {"--host=localhost", "--port=" + std::to_string(server.TlsPort()), "--tls=on",
             "--tls-starttls=off", "--tls-trust-file=" + certs.caFile(), "--auth=user",
             "--user=" + server.User(), "--passwordeval=" + dir / "pw.sh", "--keep=on",
             "--only-new=off", "--received-header=off", "--delivery=mbox," + mbox,
             "--uidls-file=" + dir.path() + "mpop-tls.uidls", "--quiet"},
            dir.path(), env, "", 3600);
        double t = Seconds(start);
        secured.push_back({"mpop", r.exitCode == 0 ? t : -1.0, r.exitCode == 0 ? "" : r.err});
    }
    qvbench::PrintResults("pop3 over TLS", secured, {"mpop"});
    return 0;
}
