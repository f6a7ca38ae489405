// import_bench.cpp - throughput of `quorvale import` beside `cp` of the same
// SOUP directory.  Generates a SOUP packet of mail and news (default 20000
// messages, sizes from 1 KB to 1 MB), copies it with cp (timed), imports
// the copy in-process into a temporary inbound (timed), and prints
// messages/s, MB/s and the ratio import time / cp time.
// Usage: bench_import [messages]   (environment BENCH_DIR: where to work)

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "frame/gateway_run.h"
#include "import/import_soup.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Builds a SOUP directory of generated mail and news, times a shell cp of it and then times
// qv::ImportSoup on the copy, run inside this process. Generate() draws sizes and words from one
// generator with a fixed seed, so a rerun with the same count repeats the packet, and it returns
// the byte count that main() turns into MB/s. The order in main() matters: the import reads the
// directory that cp has made, and the processor time of each step is the difference of two
// CpuSeconds() readings.
const char *const kWords[] = {"the",  "gateway", "packet", "node",   "message",  "Fidonet", "mail",
                              "news", "tosser",  "area",   "reply",  "quote",    "text",    "line",
                              "net",  "zone",    "point",  "system", "operator", "echo"};

// Body text of about `size` bytes: lines of words, some quoted.
std::string Body(std::mt19937 &rng, size_t size) {
    std::string body;
    // Whole lines are added until size is reached, so the text runs over by less than one line.
    // The longest possible line has 84 bytes (75, then "operator" and its blank), which the extra
    // 100 cover.
    body.reserve(size + 100);
    // Both ends of a range are included: 0 to 19 has to match the 20 entries of kWords, and 0 to 5
    // makes one line in six a quoted one.
    std::uniform_int_distribution<int> word(0, 19), len(40, 76), quote(0, 5);
    while (body.size() < size) {
        std::string line = quote(rng) == 0 ? "> " : "";
        size_t want = static_cast<size_t>(len(rng));
        while (line.size() < want) line += std::string(kWords[word(rng)]) + " ";
        // Each word brings a trailing blank, and want is at least 40, so the last character is a
        // blank that can become the line end.
        line.back() = '\n';
        body += line;
    }
    return body;
}

// Draws a body size in steps: 60 % from 1 to 3 KB, 35 % up to 16 KB, 4.9 % up to 128 KB and 0.1 %
// exactly 1 MB, about 20 of 20000 messages. The header comes on top.
size_t MessageSize(std::mt19937 &rng) {
    std::uniform_int_distribution<int> pick(0, 9999);
    int p = pick(rng);
    if (p < 6000) return std::uniform_int_distribution<size_t>(1024, 3072)(rng);
    if (p < 9500) return std::uniform_int_distribution<size_t>(3072, 16384)(rng);
    if (p < 9990) return std::uniform_int_distribution<size_t>(16384, 131072)(rng);
    return 1024 * 1024;
}

// Writes the length prefix highest byte first, whatever the machine's byte order: 1500 (0x5DC)
// becomes 00 00 05 DC. n has to fit into 32 bits.
void PutLength(FILE *f, size_t n) {
    unsigned char b[4] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                          static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    std::fwrite(b, 1, 4, f);
}

// Writes the SOUP packet: one mail file and one file per newsgroup.
uint64_t Generate(const fs::path &soup, long count) {
    std::mt19937 rng(4711);
    const char *groups[] = {"comp.lang.c", "comp.os.linux.misc", "alt.test", "de.comm.gateways",
                            "fido.sysop"};
    std::vector<FILE *> files;
    std::string areas;
    // Entry 0 is the mail file and entries 1 to 5 belong to groups[0] to groups[4], hence the i -
    // 1 here and the file - 1 below.
    for (int i = 0; i <= 5; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "%08X", i + 1);
        files.push_back(std::fopen((soup / (std::string(name) + ".MSG")).c_str(), "wb"));
        areas += std::string(name) +
                 (i == 0 ? "\tEmail\tbn\n" : "\t" + std::string(groups[i - 1]) + "\tBn\n");
    }
    uint64_t bytes = 0;
    for (long n = 0; n < count; n++) {
        int file = static_cast<int>(n % 6);
        std::string header;
        if (file == 0) {
            header = "From: Sender " + std::to_string(n) + " <user" + std::to_string(n) +
                     "@example.org>\nTo: Sysop <uucp@example.net>\n";
        } else {
            header = "From: poster" + std::to_string(n % 97) +
                     "@example.com (Poster)\n"
                     "Newsgroups: " +
                     std::string(groups[file - 1]) + "\nPath: a!b!c!not-for-mail\n";
        }
        // Message n refers to n / 2, so 7 names 3, which was written earlier; message 0 names
        // itself. The empty line that ends the header is part of this string and so of the length.
        header += "Subject: Message number " + std::to_string(n) +
                  "\nDate: Wed, 16 Dec 2026 10:00:00 +0100\nMessage-ID: <" + std::to_string(n) +
                  "@bench.example>\nReferences: <" + std::to_string(n / 2) +
                  "@bench.example>\nReceived: from relay.example by mx.example; Wed, 16 Dec 2026\n"
                  "\n";
        std::string body = Body(rng, MessageSize(rng));
        PutLength(files[file], header.size() + body.size());
        std::fwrite(header.data(), 1, header.size(), files[file]);
        std::fwrite(body.data(), 1, body.size(), files[file]);
        bytes += 4 + header.size() + body.size();
    }
    for (FILE *f : files) std::fclose(f);
    FILE *a = std::fopen((soup / "AREAS").c_str(), "w");
    std::fputs(areas.c_str(), a);
    std::fclose(a);
    return bytes;
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Processor time (user and system) of this process or of its children.
double CpuSeconds(int who) {
    rusage usage{};
    // RUSAGE_CHILDREN covers only children that have ended and been waited for. std::system()
    // waits, so a reading after it includes the shell and cp.
    getrusage(who, &usage);
    auto sec = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return sec(usage.ru_utime) + sec(usage.ru_stime);
}

}  // namespace

int main(int argc, char **argv) {
    long count = argc > 1 ? std::atol(argv[1]) : 20000;
    const char *base = std::getenv("BENCH_DIR");
    fs::path work = fs::path(base ? base : fs::temp_directory_path().string()) /
                    ("qv_import_bench." + std::to_string(getpid()));
    // The folder "copy" must not exist before cp runs: cp -r would then put the packet into
    // copy/soup, where the import does not look.
    fs::create_directories(work / "soup");
    fs::create_directories(work / "in");
    fs::create_directories(work / "tmp");
    std::printf("generating %ld messages...\n", count);
    uint64_t bytes = Generate(work / "soup", count);
    double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);

    // cp of the same SOUP directory, the yardstick.
    std::string cp = "cp -r '" + (work / "soup").string() + "' '" + (work / "copy").string() + "'";
    double childCpu = CpuSeconds(RUSAGE_CHILDREN);
    auto start = Clock::now();
    if (std::system(cp.c_str()) != 0) {
        std::fprintf(stderr, "cp failed\n");
        return 1;
    }
    double cpSeconds = Seconds(start);
    double cpCpu = CpuSeconds(RUSAGE_CHILDREN) - childCpu;

    qv::GatewayRun run;
    run.config.FidoAddr = {2, 292, 1, 0};
    run.config.AddrMap.push_back({{2, 292, 100, 0}, "uucp@example.net", "", "Sysop"});
    run.config.InboundDir = (work / "in").string() + "/";
    run.config.DecodeDir = run.config.InboundDir;
    run.config.SoupDir = (work / "copy").string() + "/";
    run.config.TempDir = (work / "tmp").string() + "/";
    run.config.ImportLimit = 16000;
    run.config.QuoteTo = true;
    run.config.QuoteChar.push_back({'>', 0, 5, 0, 3});
    run.config.QuoteMask = {"wrote:"};
    run.options.global = true;
    // The import's console lines would measure the terminal.
    std::fflush(stderr);
    // freopen() closes the stream's old descriptor, so a duplicate has to be kept first to bring
    // the console back.
    int savedErr = dup(2);
    std::freopen("/dev/null", "w", stderr);
    // Read right before the import, because generating the packet was work of this same process
    // and would otherwise be counted.
    double selfCpu = CpuSeconds(RUSAGE_SELF);
    start = Clock::now();
    qv::ImportSoup(run);
    double importSeconds = Seconds(start);
    double importCpu = CpuSeconds(RUSAGE_SELF) - selfCpu;
    // Buffered import lines have to reach /dev/null before descriptor 2 is the console again. The
    // times are already taken.
    std::fflush(stderr);
    dup2(savedErr, 2);

    uint64_t packetBytes = 0;
    for (const auto &e : fs::directory_iterator(work / "in")) packetBytes += e.file_size();
    std::printf("SOUP packet: %ld messages, %.1f MB; packets written: %.1f MB\n", count, mb,
                static_cast<double>(packetBytes) / (1024.0 * 1024.0));
    std::printf("cp:     %.3f s elapsed, %.3f s processor\n", cpSeconds, cpCpu);
    std::printf("import: %.3f s elapsed, %.3f s processor; %.0f messages/s  %.1f MB/s\n",
                importSeconds, importCpu, static_cast<double>(count) / importSeconds,
                mb / importSeconds);
    // A very short cp may show no processor time; the ratio is then printed as 0 instead of
    // dividing by zero.
    std::printf("ratio import/cp: %.2f elapsed, %.2f processor (target: at most 5)\n",
                importSeconds / cpSeconds, cpCpu > 0 ? importCpu / cpCpu : 0.0);
    fs::remove_all(work);
    return 0;
}
