// nntp_post_bench.cpp - posting news to a local INN: kerlo beside a raw
// loopback copy of the same client bytes and beside rpost (of the suck
// package) with Nagle's algorithm off, as times and ratios to the raw copy.
//
// 5,000 articles (argument 1 changes the count) of 1 to 10 KB in one reply
// file; kerlo posts in test mode so that the same file serves every round
// (without Message-IDs, INN takes every round's articles as new ones).
// rpost reads the same articles from one file each, listed in a batch
// file; it has no option for Nagle's algorithm, so a preloaded shim turns
// it off on its connection, as kerlo does on its own.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "support/inn_server.h"
#include "support/test_support.h"

namespace {

using qvbench::Clock;
using qvbench::Result;
using qvbench::Seconds;

constexpr int kRounds = 3;

std::string MakeArticle(std::mt19937 &rng, int n) {
    std::uniform_int_distribution<size_t> size(1024, 10 * 1024);
    std::uniform_int_distribution<int> len(20, 76);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string a = "From: sysop@node.example.net\nNewsgroups: bench.post\nSubject: reply " +
                    std::to_string(n) + "\n\n";
    size_t want = size(rng);
    while (a.size() < want) {
        int k = len(rng);
        if (k % 17 == 0) a += '.';
        for (int i = 0; i < k; ++i) a += static_cast<char>(letter(rng));
        a += '\n';
    }
    return a;
}

long ArticlesIn(qvtest::InnServer &server) {
    std::string range = server.GroupRange("bench.post");
    return range.empty() ? 0 : std::stol(range.substr(0, range.find(' ')));
}

}  // namespace

int main(int argc, char **argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    if (count <= 0) count = 5000;
    qvtest::InnServer server({"bench.post"});
    if (!server.Error().empty()) {
        std::printf("nntp_post: INN not available: %s\n", server.Error().c_str());
        return 0;
    }
    std::mt19937 rng(20261218);
    std::vector<std::string> articles;
    std::string wire;
    for (int n = 0; n < count; ++n) {
        articles.push_back(MakeArticle(rng, n));
        wire += "POST\r\n";
        qvbench::AppendWire(wire, articles.back());
        wire += ".\r\n";
    }
    wire += "QUIT\r\n";
    std::printf("nntp_post: %d articles, %.1f MB on the wire\n", count, wire.size() / 1e6);

    qvtest::TempDir dir;
    std::string soup = dir.path() + "soup/";
    std::filesystem::create_directory(soup);
    qvtest::WriteFile(soup + "NEWS0000.MSG", qvtest::SoupBinaryRecords(articles));
    qvtest::WriteFile(soup + "REPLIES", "NEWS0000\tnews\tBn\n");
    qvtest::WriteFile(dir / "kerlo.cfg", "SOUPDIR " + soup + "\nNNTPHOST 127.0.0.1:" +
                                             std::to_string(server.Port()) + "\n");
    std::vector<Result> results;
    results.push_back({"raw loopback copy", qvbench::RawLoopbackCopy(wire), ""});
    wire.clear();

    auto runKerlo = [&]() {
        long before = ArticlesIn(server);
        auto start = Clock::now();
        qvtest::RunResult r = qvtest::RunProgram(
            qvtest::KerloPath(), {"news", "post", "/test", "/config=" + dir.path() + "kerlo.cfg"},
            dir.path(), {}, "", 3600);
        double t = Seconds(start);
        return r.exitCode == 0 && ArticlesIn(server) - before == count ? t : -1.0;
    };
    const bool haveRpost = qvbench::Installed("/usr/bin/rpost");
    std::string rpostFailure;
    auto runRpost = [&]() {
        long before = ArticlesIn(server);
        auto start = Clock::now();
        qvtest::RunResult r = qvtest::RunProgram(
            "/usr/bin/rpost",
            {"127.0.0.1", "-N", std::to_string(server.Port()), "-b", dir / "batch", "-p",
             dir / "arts"},
            dir.path(), {std::string("LD_PRELOAD=") + QV_NODELAY_SHIM}, "", 7200);
        double t = Seconds(start);
        bool ok = ArticlesIn(server) - before == count;
        if (!ok) rpostFailure = "failed: " + r.out + r.err;
        return ok ? t : -1.0;
    };
    if (haveRpost) {
        std::filesystem::create_directory(dir / "arts");
        std::string batch;
        for (size_t n = 0; n < articles.size(); ++n) {
            qvtest::WriteFile(dir.path() + "arts/" + std::to_string(n), articles[n]);
            batch += std::to_string(n) + "\n";
        }
        qvtest::WriteFile(dir / "batch", batch);
    }
    runKerlo();  // untimed: INN warms up
    // Rounds alternate, so that both clients meet the same load and an INN
    // holding as many articles; the fastest of each counts, the median and
    // the CPU time are shown beside.
    qvbench::Rounds kerloRounds, rpostRounds;
    auto timed = [](qvbench::Rounds &rounds, const std::function<double()> &run) {
        double cpu = qvbench::ChildCpuSeconds();
        double t = run();
        rounds.Add(t, qvbench::ChildCpuSeconds() - cpu);
    };
    for (int round = 0; round < kRounds; ++round) {
        timed(kerloRounds, runKerlo);
        if (haveRpost) timed(rpostRounds, runRpost);
    }
    double kerlo = kerloRounds.Fastest();
    results.push_back({"kerlo", kerlo, kerlo < 0 ? "not every article arrived" : ""});
    if (!haveRpost) {
        results.push_back({"rpost (Nagle off)", -1, "not installed (make bench installs it)"});
    } else {
        double rpost = rpostRounds.Fastest();
        results.push_back({"rpost (Nagle off)", rpost, rpost < 0 ? rpostFailure : ""});
    }
    qvbench::PrintResults("nntp_post", results, {"rpost (Nagle off)"});
    if (kerlo > 0 && haveRpost && rpostRounds.Fastest() > 0) {
        std::printf("nntp_post: median of %d rounds: kerlo %.3f s, rpost %.3f s (%.2f)\n", kRounds,
                    kerloRounds.Median(), rpostRounds.Median(),
                    rpostRounds.Median() / kerloRounds.Median());
        std::printf("nntp_post: least CPU of a round: kerlo %.3f s, rpost %.3f s\n",
                    kerloRounds.LeastCpu(), rpostRounds.LeastCpu());
    }
    return 0;
}
