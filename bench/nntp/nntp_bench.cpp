// nntp_bench.cpp - fetching news from a local INN: kerlo beside a raw
// loopback copy of the same bytes and beside suck doing the same fetch, as
// times and ratios to the raw copy.
//
// The server: five groups holding 50,000 articles (argument 1 changes the
// count) of 1 to 10 KB, spread evenly.  kerlo fetches in test mode (its
// newsgroup list stays), suck into an rnews batch by article number; an
// untimed kerlo run first warms INN's caches.  The raw copy sends every
// ARTICLE answer as kerlo received it.
//
// Then the same fetch over TLS (a stand-alone nnrpd with implicit TLS,
// certificates of a test authority): kerlo beside suck -ssl.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "common/soup_message.h"
#include "support/inn_server.h"
#include "support/test_certificates.h"
#include "support/test_support.h"

namespace {

using qvbench::Clock;
using qvbench::Result;
using qvbench::Seconds;

constexpr int kGroups = 5;

std::string GroupName(int g) { return "bench.g" + std::to_string(g); }

std::string MakeArticle(std::mt19937 &rng, int n) {
    std::uniform_int_distribution<size_t> size(1024, 10 * 1024);
    std::uniform_int_distribution<int> len(20, 76);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string a = "From: Poster " + std::to_string(n % 101) + " <p" + std::to_string(n % 101) +
                    "@example.org>\nNewsgroups: " + GroupName(n % kGroups) +
                    "\nSubject: bench article " + std::to_string(n) + "\n\n";
    size_t want = size(rng);
    while (a.size() < want) {
        int k = len(rng);
        if (k % 17 == 0) a += '.';
        for (int i = 0; i < k; ++i) a += static_cast<char>(k % 5 == 0 && i % 7 == 6 ? ' ' : letter(rng));
        a += '\n';
    }
    return a;
}

}  // namespace

int main(int argc, char **argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 50000;
    if (count <= 0) count = 50000;
    std::vector<std::string> groups;
    for (int g = 0; g < kGroups; ++g) groups.push_back(GroupName(g));
    qvtest::TestCertificates certs;
    qvtest::InnOptions tls;
    tls.certFile = certs.certFile();
    tls.keyFile = certs.keyFile();
    qvtest::InnServer server(groups, tls);
    if (!certs.Error().empty() || !server.Error().empty()) {
        std::printf("nntp: INN not available: %s\n", server.Error().c_str());
        return 0;
    }
    std::mt19937 rng(20261216);
    auto fill = Clock::now();
    std::vector<std::string> batch;
    for (int n = 0; n < count; ++n) {
        batch.push_back(MakeArticle(rng, n));
        if (batch.size() == 1000 || n + 1 == count) {
            if (!server.Post(batch)) {
                std::printf("nntp: INN did not take the articles\n");
                return 1;
            }
            batch.clear();
        }
    }
    std::printf("nntp: %d articles posted to INN in %.1f s\n", count, Seconds(fill));

    qvtest::TempDir dir;
    std::string soup = dir.path() + "soup/";
    std::string newsrc;
    for (const std::string &g : groups) newsrc += g + ": 0-0\n";
    qvtest::WriteFile(dir / "newsrc", newsrc);
    const std::string common = "SOUPDIR " + soup + "\nNEWSGROUPS " + dir.path() + "newsrc\n";
    const std::string plainConfig = common + "NNTPHOST 127.0.0.1:" + std::to_string(server.Port()) + "\n";
    const std::string tlsConfig = common + "NNTPHOST localhost:" + std::to_string(server.TlsPort()) +
                                  "\nNNTPTLS Yes\nTLSCAFILE " + certs.caFile() + "\n";
    std::string wire;
    auto runKerlo = [&](const std::string &config) {
        qvtest::WriteFile(dir / "kerlo.cfg", config);
        std::filesystem::remove_all(soup);
        std::filesystem::create_directory(soup);
        auto start = Clock::now();
        qvtest::RunResult r = qvtest::RunProgram(
            qvtest::KerloPath(), {"news", "fetch", "/test", "/config=" + dir.path() + "kerlo.cfg"},
            dir.path(), {}, "", 3600);
        double t = Seconds(start);
        // Every article must be there; the raw copy sends what came.
        size_t articles = 0;
        wire.clear();
        for (int f = 0; f < kGroups; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "%08X.MSG", f);
            FILE *file = std::fopen((soup + name).c_str(), "rb");
            if (file == nullptr) continue;
            int32_t len;
            while ((len = qv::nextmessage(file, 'B')) > 0) {
                std::string text(static_cast<size_t>(len), '\0');
                if (std::fread(text.data(), 1, text.size(), file) != text.size()) break;
                wire += "220 " + std::to_string(articles) + " <a@bench>\r\n";
                qvbench::AppendWire(wire, text);
                wire += ".\r\n";
                ++articles;
            }
            std::fclose(file);
        }
        return r.exitCode == 0 && articles == static_cast<size_t>(count) ? t : -1.0;
    };
    runKerlo(plainConfig);  // untimed: INN warms its caches
    double kerlo = runKerlo(plainConfig);
    std::vector<Result> results;
    results.push_back({"raw loopback copy", qvbench::RawLoopbackCopy(wire), ""});
    std::printf("nntp: %.1f MB on the wire\n", wire.size() / 1e6);
    wire.clear();
    results.push_back({"kerlo", kerlo, kerlo < 0 ? "fetch incomplete" : ""});

    // suck into an rnews batch, plain or over TLS (-ssl).
    auto runSuck = [&](int port, bool ssl) -> Result {
        if (!qvbench::Installed("/usr/bin/suck"))
            return {"suck", -1, "not installed (make bench installs it)"};
        std::error_code ec;
        for (const char *sub : {"data", "msgs", "tmp"}) {
            std::filesystem::remove_all(dir / sub, ec);
            std::filesystem::create_directory(dir / sub);
        }
        std::string list;
        for (const std::string &g : groups) list += g + " 0\n";
        qvtest::WriteFile(dir / "data/sucknewsrc", list);
        // -ssl sets suck's port to 563: it comes before -N.
        std::vector<std::string> args = {ssl ? "localhost" : "127.0.0.1"};
        if (ssl) args.push_back("-ssl");
        const std::vector<std::string> rest = {"-N", std::to_string(port), "-dd", dir / "data",
                                               "-dm", dir / "msgs", "-dt", dir / "tmp",
                                               "-br", "batch", "-n", "-q"};
        args.insert(args.end(), rest.begin(), rest.end());
        for (const auto &e : std::filesystem::recursive_directory_iterator(dir.path(), ec))
            if (e.path().filename().string().rfind("batch", 0) == 0) std::filesystem::remove(e.path(), ec);
        auto start = Clock::now();
        qvtest::RunResult r = qvtest::RunProgram("/usr/bin/suck", args, dir.path(), {}, "", 7200);
        double t = Seconds(start);
        // The rnews batch lands beside the run or among the messages,
        // numbered ("batch1", ...).
        uintmax_t size = 0;
        for (const auto &e : std::filesystem::recursive_directory_iterator(dir.path(), ec))
            if (e.path().filename().string().rfind("batch", 0) == 0 && e.is_regular_file(ec))
                size += e.file_size(ec);
        bool ok = r.exitCode == 0 && size > 0;
        return {"suck", ok ? t : -1.0, ok ? "" : "failed: " + r.out + r.err};
    };
    results.push_back(runSuck(server.Port(), false));
    qvbench::PrintResults("nntp", results, {"suck"});

    std::vector<Result> secured = {results[0]};
    double kerloTls = runKerlo(tlsConfig);
    secured.push_back({"kerlo", kerloTls, kerloTls < 0 ? "fetch incomplete" : ""});
    secured.push_back(runSuck(server.TlsPort(), true));
    qvbench::PrintResults("nntp over TLS", secured, {"suck"});
    return 0;
}
