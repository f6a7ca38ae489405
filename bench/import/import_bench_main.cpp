// import_bench_main.cpp - bench_import: how fast `quorvale import` turns a
// SOUP packet into Fidonet packets, measured beside `cp -r` of the same
// SOUP directory in the same run, and how much memory the import needs.
//
// Usage: bench_import [MESSAGES] [--small N] [--runs N] [--charset NAME] [--quorvale PATH] [--keep]
//   MESSAGES  messages in the generated packet (default 15000; sizes
//             log-uniform from 1 KB to 1 MB, about 150 KB on average)
//   --small   news articles of 1 to 10 KB in five groups in the second
//             packet (default 20000, about 80 MB), where the cost per
//             message, not per byte, decides; 0 leaves it out
//   --runs    timed rounds (default 3); the median is reported, and the
//             fastest round of each beside it
//   --charset the node's FidoCharSet for a second timing of each packet
//             with transcoding on (default CP437; "none" leaves it out):
//             its median import time beside the plain one's
//   --quorvale the program to measure (default: quorvale beside this one)
//   --keep    leave the temporary folder for a look at packet and packets
// Every round copies the packet with `cp -r` (timed) into the node's
// SoupDir, syncs every copied file and the folder (timed: cp+sync, the
// floor for a program that makes its output durable) and imports that copy
// (timed), so all start from the same cached files.  Prints messages/s,
// MB/s (10^6 bytes), the ratios of the import's time to cp and to cp+sync,
// the CPU seconds of each, and the import's peak resident memory for a
// small packet, the full packet and a packet of two 50 MB messages.  Exit status 1 when a child
// fails or the import does not account for every message.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support/bench_options.h"
#include "bench_support/child_run.h"
#include "soup_packet_generator.h"

namespace {

namespace fs = std::filesystem;
using qv::bench::ChildRun;
using qv::bench::RunChild;
using qv::bench::SoupPacketPlan;
using qv::bench::SoupPacketStats;
using qv::bench::SyncTree;

constexpr long kDefaultMessages = 15000;
constexpr long kDefaultSmallMessages = 20000;
constexpr int kDefaultRuns = 3;
constexpr long kSmallPacketMessages = 200;
constexpr size_t kHugeMessage = 50u << 20;
constexpr double kMegabyte = 1e6;

struct Options : qv::bench::BenchOptions {
    long smallMessages = kDefaultSmallMessages;
    std::string charset = "CP437";  // empty: no transcoding round
};

bool ParseOptions(int argc, char **argv, Options &o) {
    o.count = kDefaultMessages;
    o.runs = kDefaultRuns;
    auto own = [&o](std::string_view a, const char *value) {
        if (!value) return 0;
        if (a == "--small") {
            o.smallMessages = std::atol(value);
        } else if (a == "--charset") {
            o.charset = std::string_view(value) == "none" ? "" : value;
        } else {
            return 0;
        }
        return 2;
    };
    return qv::bench::ParseBenchOptions(argc, argv, o, own) && o.smallMessages >= 0;
}

SoupPacketPlan DefaultPlan(long messages) {
    SoupPacketPlan plan;
    plan.messages = messages;
    plan.groups = {"comp.os.linux.misc", "comp.lang.c",
                   "alt.bbs.fidonet",    "de.comm.software.mailserver",
                   "rec.arts.books",     "sci.electronics.design",
                   "misc.test",          "news.software.nntp"};
    plan.users = {{"Node Sysop", "Node Sysop", "sysop@node.example"},
                  {"\"Anna Berg\"", "Anna Berg", "anna@node.example"},
                  {"Bernd Koch", "Bernd Koch", "bernd@node.example"},
                  {"uucp", "uucp", "uucp@node.example"},
                  {"Stranger", "Stranger", "nobody@node.example"}};
    return plan;
}

// Many small news articles in five groups, one message file per group.
SoupPacketPlan SmallArticlesPlan(long messages) {
    SoupPacketPlan plan = DefaultPlan(messages);
    plan.minSize = 1024;
    plan.maxSize = 10 * 1024;
    plan.newsShare = 1.0;
    plan.multipartShare = 0;
    plan.fetchRuns = 1;
    plan.seed = 3;
    plan.groups.resize(5);
    return plan;
}

// The benchmark node: the four users of the plan (the fifth address is
// unknown to the gateway), two newsgroups mapped to Fidonet areas, the
// rest imported under their own names.  With `charset`, text and headers
// are transcoded into that Fidonet charset.
bool WriteConfig(const std::string &node, const std::string &path,
                 const std::string &charset = "") {
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f,
                 "; quorvale.cfg - the import benchmark's node\n"
                 "FidoAddr 2:292/854\n"
                 "AddrMap 2:292/854 sysop@node.example Node Sysop\n"
                 "AddrMap 2:292/854.1 anna@node.example Anna Berg\n"
                 "AddrMap 2:292/854.2 bernd@node.example Bernd Koch\n"
                 "AddrMap 2:292/854 uucp@node.example uucp\n"
                 "MailerType Binkley\n"
                 "InboundDir %s/in/\nOutboundDir %s/out/\nNetmailDir %s/net/\n"
                 "SoupDir %s/soup/\nTempDir %s/temp/\n"
                 "FidoDomain 1-6 #fidonet.org\n"
                 "AreaMap LINUX.GER comp.os.linux.misc\n"
                 "AreaMap FIDONET.BBS alt.bbs.fidonet\n"
                 "QuoteChar > 0-5 0-3\n"
                 "Origin The benchmark node\n",
                 node.c_str(), node.c_str(), node.c_str(), node.c_str(), node.c_str());
    if (!charset.empty()) std::fprintf(f, "FidoCharSet %s\n", charset.c_str());
    return std::fclose(f) == 0;
}

void ClearFolder(const std::string &dir) {
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
}

int64_t FolderBytes(const std::string &dir, long &files) {
    int64_t bytes = 0;
    files = 0;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec)) {
        if (!e.is_regular_file()) continue;
        bytes += static_cast<int64_t>(e.file_size());
        files++;
    }
    return bytes;
}

// Messages the statistics block of "/global" says were imported, -1 when
// there is none.
long ImportedCount(const std::string &logPath) {
    FILE *f = std::fopen(logPath.c_str(), "rb");
    if (!f) return -1;
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    size_t mark = text.rfind("-> ");
    return mark == std::string::npos ? -1 : std::atol(text.c_str() + mark + 3);
}

// Runs the import of whatever lies in the node's SoupDir; checks that it
// exited well, accounted for `expected` messages and left the SoupDir empty.
bool Import(const Options &o, const std::string &root, long expected, ChildRun &run) {
    std::string log = root + "/import.log";
    run = RunChild(
        o.self, {o.quorvale, "import", "/config=" + root + "/node/quorvale.cfg", "/global"}, log);
    long imported = ImportedCount(log);
    long left = 0;
    FolderBytes(root + "/node/soup", left);
    if (!run.started || run.exitCode != 0 || imported != expected || left != 0) {
        std::fprintf(stderr,
                     "import failed: exit %d, %ld of %ld messages imported, %ld files left in "
                     "the SoupDir (log: %s)\n",
                     run.exitCode, imported, expected, left, log.c_str());
        return false;
    }
    return true;
}

double CpuSeconds(int who) {
    struct rusage usage {};
    getrusage(who, &usage);
    auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Generates a packet of `plan` straight into the node's SoupDir, imports it
// and returns the import's peak resident memory (0 on failure).
long PeakOfPacket(const Options &o, const std::string &root, const SoupPacketPlan &plan) {
    std::string soup = root + "/node/soup/";
    fs::create_directories(soup);
    ClearFolder(soup);
    ClearFolder(root + "/node/in");
    SoupPacketStats stats;
    std::string error;
    if (!GenerateSoupPacket(soup, plan, stats, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 0;
    }
    ChildRun run;
    return Import(o, root, stats.messages, run) ? run.peakRssKb : 0;
}

// Generates `plan` and times `cp -r` and the import of it, round by
// round; prints the table and the medians.  The import's peak memory is
// raised into `peak`, its median time stored in `median`.  False when a
// child failed.
bool TimePacket(const Options &o, const std::string &root, const char *title,
                const SoupPacketPlan &plan, long &peak, double &median) {
    std::string packet = root + "/packet";
    std::string node = root + "/node";
    std::error_code ec;
    fs::remove_all(packet, ec);
    fs::create_directories(packet);
    SoupPacketStats stats;
    std::string error;
    auto start = std::chrono::steady_clock::now();
    double cpuStart = CpuSeconds(RUSAGE_SELF);
    if (!GenerateSoupPacket(packet + "/", plan, stats, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    double genSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double genCpu = CpuSeconds(RUSAGE_SELF) - cpuStart;
    double mb = static_cast<double>(stats.bytes) / kMegabyte;
    std::printf(
        "%s: %ld messages (%ld mail, %ld news, %ld multipart) in %d files, "
        "%.1f MB; generated in %.1f s (%.1f s CPU)\n",
        title, stats.messages, stats.mails, stats.articles, stats.multipart, stats.files, mb,
        genSeconds, genCpu);
    std::printf("quorvale: %s\n\n", o.quorvale.c_str());
    // The import makes its packets durable before it removes the SOUP
    // files; cp does not.  "cp+sync" is cp followed by an fsync of every
    // copied file and of the folder: the floor for a program that must
    // make its output durable.
    std::printf("         wall clock s               import/cp     import/cp+sync"
                "      CPU s (user+system)\n");
    std::printf("round    cp -r  cp+sync   import    wall    CPU     wall    CPU"
                "     cp -r  cp+sync   import   peak RSS\n");
    std::fflush(stdout);

    std::vector<double> cpTimes, syncTimes, importTimes, cpCpu, syncCpu, importCpu;
    int64_t packetBytes = 0;
    long packetFiles = 0;
    for (int r = 1; r <= o.runs; r++) {
        fs::remove_all(node + "/soup", ec);
        ClearFolder(node + "/in");
        sync();
        ChildRun cp = RunChild(o.self, {"cp", "-r", packet, node + "/soup"}, root + "/cp.log");
        if (cp.exitCode != 0) {
            std::fprintf(stderr, "cp -r failed (see %s/cp.log)\n", root.c_str());
            return false;
        }
        ChildRun flush = SyncTree(o.self, {node + "/soup"}, root + "/sync.log");
        if (flush.exitCode != 0) {
            std::fprintf(stderr, "sync of the copy failed (see %s/sync.log)\n", root.c_str());
            return false;
        }
        sync();
        ChildRun imp;
        if (!Import(o, root, stats.messages, imp)) return false;
        packetBytes = FolderBytes(node + "/in", packetFiles);
        double cpSync = cp.seconds + flush.seconds, cpSyncCpu = cp.cpuSeconds + flush.cpuSeconds;
        cpTimes.push_back(cp.seconds);
        syncTimes.push_back(cpSync);
        importTimes.push_back(imp.seconds);
        cpCpu.push_back(cp.cpuSeconds);
        syncCpu.push_back(cpSyncCpu);
        importCpu.push_back(imp.cpuSeconds);
        peak = std::max(peak, imp.peakRssKb);
        std::printf("%5d  %7.2f  %7.2f  %7.2f  %6.2f  %5.1f  %6.2f  %5.1f  %7.2f  %7.2f  %7.2f"
                    "  %6ld KB\n",
                    r, cp.seconds, cpSync, imp.seconds, imp.seconds / cp.seconds,
                    imp.cpuSeconds / std::max(cp.cpuSeconds, 0.01), imp.seconds / cpSync,
                    imp.cpuSeconds / std::max(cpSyncCpu, 0.01), cp.cpuSeconds, cpSyncCpu,
                    imp.cpuSeconds, imp.peakRssKb);
        std::fflush(stdout);
    }

    double cp = Median(cpTimes), cpSync = Median(syncTimes), imp = Median(importTimes);
    median = imp;
    std::printf("\nmedian of %d rounds (wall clock; MB = 10^6 bytes of SOUP packet):\n", o.runs);
    std::printf("  cp -r    %7.2f s  %8.0f messages/s  %7.1f MB/s  (CPU %.2f s)\n", cp,
                static_cast<double>(stats.messages) / cp, mb / cp, Median(cpCpu));
    std::printf("  cp+sync  %7.2f s  %8.0f messages/s  %7.1f MB/s  (CPU %.2f s)\n", cpSync,
                static_cast<double>(stats.messages) / cpSync, mb / cpSync, Median(syncCpu));
    std::printf(
        "  import   %7.2f s  %8.0f messages/s  %7.1f MB/s  (CPU %.2f s; %ld packets, "
        "%.1f MB written to the inbound)\n",
        imp, static_cast<double>(stats.messages) / imp, mb / imp, Median(importCpu), packetFiles,
        static_cast<double>(packetBytes) / kMegabyte);
    std::printf("  import/cp  %.2f    import/cp+sync  %.2f\n", imp / cp, imp / cpSync);
    // On a shared machine single rounds stray far (cp most of all); the
    // fastest round of each shows what the machine itself allows.
    double bestCp = *std::min_element(cpTimes.begin(), cpTimes.end());
    double bestSync = *std::min_element(syncTimes.begin(), syncTimes.end());
    double bestImp = *std::min_element(importTimes.begin(), importTimes.end());
    std::printf("fastest of %d rounds: cp -r %.2f s, cp+sync %.2f s, import %.2f s, "
                "import/cp %.2f, import/cp+sync %.2f\n",
                o.runs, bestCp, bestSync, bestImp, bestImp / bestCp, bestImp / bestSync);
    double bestCpCpu = *std::min_element(cpCpu.begin(), cpCpu.end());
    double bestSyncCpu = *std::min_element(syncCpu.begin(), syncCpu.end());
    double bestImpCpu = *std::min_element(importCpu.begin(), importCpu.end());
    std::printf("fastest CPU of %d rounds: cp -r %.2f s, cp+sync %.2f s, import %.2f s\n\n",
                o.runs, bestCpCpu, bestSyncCpu, bestImpCpu);
    return true;
}

int RunBench(const Options &o, const std::string &root) {
    std::string node = root + "/node";
    for (const char *d : {"/node/in", "/node/out", "/node/net", "/node/temp"})
        fs::create_directories(root + d);
    if (!WriteConfig(node, node + "/quorvale.cfg")) {
        std::fprintf(stderr, "cannot write the configuration\n");
        return 1;
    }
    long peak = 0, smallPeak = 0;
    double plain = 0, plainSmall = 0;
    if (!TimePacket(o, root, "SOUP packet", DefaultPlan(o.count), peak, plain)) return 1;
    if (o.smallMessages > 0 && !TimePacket(o, root, "Small articles",
                                           SmallArticlesPlan(o.smallMessages), smallPeak,
                                           plainSmall))
        return 1;

    // The same packets with transcoding into the node's Fidonet charset.
    if (!o.charset.empty()) {
        if (!WriteConfig(node, node + "/quorvale.cfg", o.charset)) return 1;
        std::string title = "SOUP packet, FidoCharSet " + o.charset;
        double transcoded = 0, transcodedSmall = 0;
        if (!TimePacket(o, root, title.c_str(), DefaultPlan(o.count), peak, transcoded))
            return 1;
        title = "Small articles, FidoCharSet " + o.charset;
        if (o.smallMessages > 0 &&
            !TimePacket(o, root, title.c_str(), SmallArticlesPlan(o.smallMessages), smallPeak,
                        transcodedSmall))
            return 1;
        std::printf("transcoding into %s, median import time on/off:\n", o.charset.c_str());
        std::printf("  SOUP packet      %7.2f s / %7.2f s = %.2f\n", transcoded, plain,
                    transcoded / plain);
        if (o.smallMessages > 0)
            std::printf("  small articles   %7.2f s / %7.2f s = %.2f\n", transcodedSmall,
                        plainSmall, transcodedSmall / plainSmall);
        std::printf("\n");
        // The memory rounds below run with transcoding on.
    }

    // Peak memory must not grow with the packet or with one message.
    SoupPacketPlan small = DefaultPlan(kSmallPacketMessages);
    SoupPacketPlan huge = DefaultPlan(2);
    huge.minSize = huge.maxSize = kHugeMessage;
    huge.fetchRuns = 1;
    huge.newsShare = 0.5;
    huge.seed = 2;
    long fewPeak = PeakOfPacket(o, root, small);
    long hugePeak = PeakOfPacket(o, root, huge);
    if (fewPeak == 0 || hugePeak == 0) return 1;
    std::printf("import peak resident memory:\n");
    std::printf("  %6ld messages, small packet       %8ld KB\n", kSmallPacketMessages, fewPeak);
    std::printf("  %6ld messages, large messages     %8ld KB\n", o.count, peak);
    if (o.smallMessages > 0)
        std::printf("  %6ld small news articles        %8ld KB\n", o.smallMessages, smallPeak);
    std::printf("  %6d messages of %zu MB each      %8ld KB\n", 2, kHugeMessage >> 20, hugePeak);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::string(argv[1]) == qv::bench::kMeasureMode)
        return qv::bench::MeasureChildMain(argc, argv);
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: bench_import [MESSAGES] [--small N] [--runs N] [--charset NAME] "
                     "[--quorvale PATH] [--keep]\n");
        return 2;
    }
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-bench-import.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string root = name.data();
    int rc = RunBench(o, root);
    if (o.keep) {
        std::printf("\nkept: %s\n", root.c_str());
    } else {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    return rc;
}
