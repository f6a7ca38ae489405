// smtp_bench.cpp - posting mail to a local SMTP sink: kerlo beside a raw
// loopback copy of the same client bytes, beside a one-session reference
// client (plain lock-step SMTP over one connection with Nagle's algorithm
// off) and beside msmtp as it is used (one process per mail), as times and
// ratios to the raw copy.
//
// 5,000 mails (argument 1 changes the count) of 1 to 10 KB in one reply
// file.  The sink is the benchmark's own, multi-threaded and fast, so the
// clients are what is measured.  kerlo posts in test mode so that the same
// reply file serves every round.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.h"
#include "fetcher/socket.h"
#include "support/test_support.h"

namespace {

using qvbench::Clock;
using qvbench::Result;
using qvbench::Seconds;

constexpr int kRounds = 5;

// An SMTP server that takes everything, one thread per connection.
class Sink {
  public:
    Sink() {
        listener_.Create();
        listener_.Passive(0, 1, 0x7f000001);
        listener_.ulTimeout = 1;
        thread_ = std::thread([this] { Run(); });
    }
    ~Sink() {
        stop_ = true;
        thread_.join();
        std::unique_lock<std::mutex> lock(mutex_);
        ended_.wait(lock, [this] { return live_ == 0; });
    }
    int Port() const { return listener_.LocalPort(); }
    long Messages() const { return messages_; }

  private:
    void Run() {
        while (!stop_) {
            std::unique_ptr<qv::Socket> c = listener_.Accept();
            if (!c) continue;
            // Sessions end on their own: a thread kept per finished
            // session (msmtp opens one per mail) would make every later
            // fork of this process slower.
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++live_;
            }
            std::thread([this, conn = std::shared_ptr<qv::Socket>(std::move(c))] {
                Serve(*conn);
                conn->Close();
                std::lock_guard<std::mutex> lock(mutex_);
                if (--live_ == 0) ended_.notify_all();
            }).detach();
        }
    }
    void Serve(qv::Socket &c) {
        c.ulTimeout = 60;
        c.Send("220 sink ready\r\n");
        for (;;) {
            int n = c.RecvTeol(1);
            if (n <= 0) return;
            if (std::strncmp(c.szOutBuf, "DATA", 4) == 0) {
                c.Send("354 go ahead\r\n");
                for (;;) {
                    n = c.RecvTeol();
                    if (n <= 0) return;
                    if (n == 3 && std::memcmp(c.szOutBuf, ".\r\n", 3) == 0) break;
                }
                ++messages_;
                c.Send("250 queued\r\n");
            } else if (std::strncmp(c.szOutBuf, "QUIT", 4) == 0) {
                c.Send("221 bye\r\n");
                return;
            } else if (std::strncmp(c.szOutBuf, "EHLO", 4) == 0) {
                c.Send("250-sink\r\n250 8BITMIME\r\n");
            } else {
                c.Send("250 ok\r\n");
            }
        }
    }
    qv::Socket listener_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ended_;
    int live_ = 0;  // sessions still running
    std::atomic<bool> stop_{false};
    std::atomic<long> messages_{0};
};

std::string MakeMail(std::mt19937 &rng, int n) {
    std::uniform_int_distribution<size_t> size(1024, 10 * 1024);
    std::uniform_int_distribution<int> len(20, 76);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string m = "From: sysop@node.example.net\nTo: user" + std::to_string(n % 53) +
                    "@example.org\nSubject: bench mail " + std::to_string(n) + "\n\n";
    size_t want = size(rng);
    while (m.size() < want) {
        int k = len(rng);
        if (k % 17 == 0) m += '.';
        for (int i = 0; i < k; ++i) m += static_cast<char>(letter(rng));
        m += '\n';
    }
    return m;
}

// The reference client: one session, lock-step, every command and every
// message in one send.
class Reference {
  public:
    explicit Reference(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && Answer();
    }
    ~Reference() { ::close(fd_); }
    bool Command(const std::string &text) { return Put(text) && Answer(); }
    bool ok_ = false;

  private:
    bool Put(const std::string &text) {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // One answer line (the sink answers in single lines but EHLO).
    bool Answer() {
        for (;;) {
            size_t eol = buffer_.find("\r\n");
            if (eol != std::string::npos) {
                bool more = buffer_.size() > 3 && buffer_[3] == '-';
                bool positive = buffer_[0] >= '1' && buffer_[0] <= '3';
                buffer_.erase(0, eol + 2);
                if (more) continue;
                return positive;
            }
            char chunk[4096];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    int fd_ = -1;
    std::string buffer_;
};

}  // namespace

int main(int argc, char **argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    if (count <= 0) count = 5000;
    std::mt19937 rng(20261217);
    std::vector<std::string> mails;
    for (int n = 0; n < count; ++n) mails.push_back(MakeMail(rng, n));

    // The client's side of the dialogue, for the raw copy.
    std::string wire = "HELO node.example.net\r\n";
    std::vector<std::string> wired;
    for (size_t n = 0; n < mails.size(); ++n) {
        std::string w;
        qvbench::AppendWire(w, mails[n]);
        wired.push_back(w + ".\r\n");
        wire += "MAIL FROM:<sysop@node.example.net>\r\nRCPT TO:<user" + std::to_string(n % 53) +
                "@example.org>\r\nDATA\r\n" + wired.back();
    }
    wire += "QUIT\r\n";
    std::printf("smtp: %d mails, %.1f MB on the wire\n", count, wire.size() / 1e6);

    Sink sink;
    qvtest::TempDir dir;
    std::string soup = dir.path() + "soup/";
    std::filesystem::create_directory(soup);
    qvtest::WriteFile(soup + "MAIL0000.MSG", qvtest::SoupBinaryRecords(mails));
    qvtest::WriteFile(soup + "REPLIES", "MAIL0000\tmail\tbn\n");
    qvtest::WriteFile(dir / "kerlo.cfg", "SOUPDIR " + soup + "\nHOSTNAME node.example.net\n" +
                                             "SMTPHOST 127.0.0.1:" + std::to_string(sink.Port()) +
                                             "\n");
    std::vector<Result> results;
    results.push_back({"raw loopback copy", qvbench::RawLoopbackCopy(wire), ""});

    auto runKerlo = [&]() {
        long before = sink.Messages();
        auto start = Clock::now();
        qvtest::RunResult r = qvtest::RunProgram(
            qvtest::KerloPath(), {"email", "post", "/test", "/config=" + dir.path() + "kerlo.cfg"},
            dir.path(), {}, "", 3600);
        double t = Seconds(start);
        return r.exitCode == 0 && sink.Messages() - before == count ? t : -1.0;
    };
    // The reference client runs in a process of its own, as kerlo does.
    auto runReference = [&]() {
        long before = sink.Messages();
        auto start = Clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            Reference ref(sink.Port());
            bool ok = ref.ok_ && ref.Command("HELO node.example.net\r\n");
            for (size_t n = 0; ok && n < mails.size(); ++n) {
                ok = ref.Command("MAIL FROM:<sysop@node.example.net>\r\n") &&
                     ref.Command("RCPT TO:<user" + std::to_string(n % 53) + "@example.org>\r\n") &&
                     ref.Command("DATA\r\n") && ref.Command(wired[n]);
            }
            ok = ok && ref.Command("QUIT\r\n");
            _exit(ok ? 0 : 1);
        }
        int status = 1;
        waitpid(pid, &status, 0);
        double t = Seconds(start);
        bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return ok && sink.Messages() - before == count ? t : -1.0;
    };
    runKerlo();  // untimed: the file in the page cache
    // The machine may be busy: rounds alternate, the fastest of each counts;
    // the median and the CPU time of each client are shown beside.
    qvbench::Rounds kerloRounds, referenceRounds;
    auto timed = [](qvbench::Rounds &rounds, const std::function<double()> &run) {
        double cpu = qvbench::ChildCpuSeconds();
        double t = run();
        rounds.Add(t, qvbench::ChildCpuSeconds() - cpu);
    };
    for (int round = 0; round < kRounds; ++round) {
        timed(kerloRounds, runKerlo);
        timed(referenceRounds, runReference);
    }
    double kerlo = kerloRounds.Fastest(), reference = referenceRounds.Fastest();
    results.push_back({"kerlo", kerlo, kerlo < 0 ? "not every mail arrived" : ""});
    results.push_back(
        {"one-session reference client", reference, reference < 0 ? "failed" : ""});

    if (!qvbench::PeersWanted()) {
        results.push_back({"msmtp (a process per mail)", -1, "left out (QV_BENCH_PEERS=0)"});
    } else if (qvbench::Installed("/usr/bin/msmtp")) {
        std::filesystem::create_directory(dir / "mails");
        for (size_t n = 0; n < mails.size(); ++n)
            qvtest::WriteFile(dir.path() + "mails/" + std::to_string(n), mails[n]);
        long before = sink.Messages();
        auto start = Clock::now();
        bool ok = true;
        for (size_t n = 0; ok && n < mails.size(); ++n) {
            qvtest::RunResult r = qvtest::RunProgram(
                "/usr/bin/msmtp",
                {"--host=127.0.0.1", "--port=" + std::to_string(sink.Port()), "--auth=off",
                 "--tls=off", "--from=sysop@node.example.net",
                 "--", "user" + std::to_string(n % 53) + "@example.org"},
                dir.path(), {"HOME=" + dir.path()}, mails[n], 60);
            ok = r.exitCode == 0;
        }
        double t = Seconds(start);
        ok = ok && sink.Messages() - before == count;
        results.push_back({"msmtp (a process per mail)", ok ? t : -1.0, ok ? "" : "failed"});
    } else {
        results.push_back({"msmtp (a process per mail)", -1, "not installed (make bench installs it)"});
    }
    qvbench::PrintResults("smtp", results,
                          {"one-session reference client", "msmtp (a process per mail)"});
    if (kerlo > 0 && reference > 0) {
        std::printf("smtp: median of %d rounds: kerlo %.3f s, reference client %.3f s (%.2f)\n",
                    kRounds, kerloRounds.Median(), referenceRounds.Median(),
                    referenceRounds.Median() / kerloRounds.Median());
        std::printf("smtp: least CPU of a round: kerlo %.3f s, reference client %.3f s\n",
                    kerloRounds.LeastCpu(), referenceRounds.LeastCpu());
    }
    return 0;
}
