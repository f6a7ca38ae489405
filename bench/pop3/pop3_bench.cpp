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

#include "support/dovecot_server.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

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

// The bytes a POP3 server sends for one mail: CR LF line ends, dot-stuffing,
// the answer line and the end mark.
void AppendWire(std::string &out, const std::string &mail) {
    out += "+OK\r\n";
    bool lineStart = true;
    for (char c : mail) {
        if (lineStart && c == '.') out += '.';
        if (c == '\n') out += '\r';
        out += c;
        lineStart = c == '\n';
    }
    out += ".\r\n";
}

// Sends `bytes` through a loopback TCP connection and reads them back.
double RawLoopbackCopy(const std::string &bytes) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
    ::listen(listener, 1);
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(client, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return -1;
    int server = ::accept(listener, nullptr, nullptr);
    auto start = Clock::now();
    std::thread sender([&] {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(server, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    });
    std::vector<char> buf(1 << 16);
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::recv(client, buf.data(), buf.size(), 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    sender.join();
    double t = Seconds(start);
    ::close(client);
    ::close(server);
    ::close(listener);
    return got == bytes.size() ? t : -1;
}

bool Installed(const char *path) { return access(path, X_OK) == 0; }

struct Result {
    const char *name;
    double seconds;  // < 0: not run
    std::string note;
};

}  // namespace

int main(int argc, char **argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    if (count <= 0) count = 20000;
    qvtest::DovecotServer server;
    if (!server.Error().empty()) {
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
    qvtest::WriteFile(dir / "kerlo.cfg",
                      "SOUPDIR " + soup + "\nPOPHOST 127.0.0.1:" + std::to_string(server.Port()) +
                          "\nPOPUSER " + server.User() + "\nPOPPASS " + server.Password() + "\n");
    std::vector<std::string> env = {"HOME=" + dir.path()};
    auto runKerlo = [&]() {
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
    runKerlo();  // untimed: Dovecot indexes the mailbox
    results.push_back({"raw loopback copy", RawLoopbackCopy(wire), ""});
    wire.clear();
    wire.shrink_to_fit();
    double kerlo = runKerlo();
    results.push_back({"kerlo", kerlo, kerlo < 0 ? "fetch incomplete" : ""});

    if (Installed("/usr/bin/mpop")) {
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

    if (Installed("/usr/bin/fetchmail")) {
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

    double raw = results[0].seconds;
    std::printf("%-20s %10s %12s\n", "client", "seconds", "x raw copy");
    for (const Result &r : results) {
        if (r.seconds < 0)
            std::printf("%-20s %10s %12s  %s\n", r.name, "-", "-", r.note.c_str());
        else
            std::printf("%-20s %10.3f %12.1f\n", r.name, r.seconds,
                        raw > 0 ? r.seconds / raw : 0.0);
    }
    for (const Result &r : results) {
        if (kerlo > 0 && r.seconds > 0 &&
            (std::string(r.name) == "mpop" || std::string(r.name) == "fetchmail"))
            std::printf("kerlo is %.1f times as fast as %s\n", r.seconds / kerlo, r.name);
    }
    return 0;
}
