// bench_common.cpp - timing, raw loopback copy and the result table.

#include "bench_common.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace qvbench {

// Gives the benchmarks a clock, a loopback transfer to compare with, a writer for wire-format text
// and a table of results. Negative seconds stand for a failed or skipped run throughout:
// RawLoopbackCopy and Rounds return -1, and PrintResults shows a dash for it. The table divides by
// its first result, so the raw copy has to be put there.
double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double RawLoopbackCopy(const std::string &bytes) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the kernel picks a free one; getsockname then writes it back into the
    // same structure for connect to use.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
    ::listen(listener, 1);
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    // The connection completes in the listen queue, which lets one thread connect first and accept
    // afterwards.
    if (::connect(client, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return -1;
    int server = ::accept(listener, nullptr, nullptr);
    auto start = Clock::now();
    // Sending needs its own thread: once the socket buffers are full, send blocks until the loop
    // below reads.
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

void AppendWire(std::string &out, const std::string &text) {
    // Starts true on every call, so each text has to begin at a line start. ".a\n" becomes
    // "..a\r\n"; text that already has CR LF would get a second CR.
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && c == '.') out += '.';
        if (c == '\n') out += '\r';
        out += c;
        lineStart = c == '\n';
    }
}

void PrintResults(const char *bench, const std::vector<Result> &results,
                  const std::vector<std::string> &peers) {
    double raw = results.empty() ? 0 : results[0].seconds;
    std::printf("%s: %-28s %10s %12s\n", bench, "client", "seconds", "x raw copy");
    double kerlo = -1;
    for (const Result &r : results) {
        if (r.name == "kerlo") kerlo = r.seconds;
        if (r.seconds < 0)
            std::printf("%s: %-28s %10s %12s  %s\n", bench, r.name.c_str(), "-", "-",
                        r.note.c_str());
        else
            std::printf("%s: %-28s %10.3f %12.1f\n", bench, r.name.c_str(), r.seconds,
                        raw > 0 ? r.seconds / raw : 0.0);
    }
    // A second loop, because kerlo's time may stand after the peers in the list.
    for (const Result &r : results)
        for (const std::string &p : peers)
            if (r.name == p && kerlo > 0 && r.seconds > 0)
                std::printf("%s: kerlo is %.2f times as fast as %s\n", bench, r.seconds / kerlo,
                            p.c_str());
}

double ChildCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void Rounds::Add(double seconds, double cpuSeconds) {
    wall.push_back(seconds);
    cpu.push_back(cpuSeconds);
}

double Rounds::Fastest() const {
    // One failed round spoils the whole set: times of 1.2, -1 and 1.3 give -1, not 1.2.
    if (wall.empty() || *std::min_element(wall.begin(), wall.end()) < 0) return -1;
    return *std::min_element(wall.begin(), wall.end());
}

double Rounds::Median() const {
    if (Fastest() < 0) return -1;
    std::vector<double> sorted = wall;
    std::sort(sorted.begin(), sorted.end());
    // With an even number of rounds this is the upper middle value: 1, 2, 3, 4 gives 3. The check
    // above also keeps an empty list from being indexed.
    return sorted[sorted.size() / 2];
}

double Rounds::LeastCpu() const {
    return cpu.empty() ? -1 : *std::min_element(cpu.begin(), cpu.end());
}

bool Installed(const char *path) { return access(path, X_OK) == 0; }

bool PeersWanted() {
    const char *env = std::getenv("QV_BENCH_PEERS");
    // An unset variable counts as yes, as does any value other than exactly "0".
    return env == nullptr || std::string(env) != "0";
}

}  // namespace qvbench
