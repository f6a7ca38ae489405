// export_bench_main.cpp - bench_export: how fast `quorvale export` turns a
// generated outbound into SOUP replies, measured beside `cp -r` of the same
// outbound in the same run, and how much memory the export needs.
//
// Usage: bench_export [MESSAGES] [--runs N] [--separate yes|no]
//                     [--quorvale PATH] [--keep]
//   MESSAGES    netmails and echomails in the outbound (default 20000;
//               sizes log-uniform from 1 KB to 1 MB)
//   --runs      timed rounds (default 3); medians and the fastest rounds
//   --separate  SeparateMSG of the node (default yes: a reply file, synced
//               and announced, for every message)
// Every round copies the outbound with `cp -r` (timed) into the node and
// exports that copy (timed), so both start from the same cached files.
// After the copy every copied file and folder is synced (timed: cp+sync,
// the floor for a program that makes its output durable).  Prints
// messages/s, MB/s, the ratios of the export's time to cp and to cp+sync,
// the CPU seconds of each, and the export's peak resident memory for a
// small outbound, the full one, and one packet of two 100 MB messages.
// Exit status 1 when a child fails or the export does not account for
// every message.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support/bench_options.h"
#include "bench_support/child_run.h"
#include "outbound_generator.h"

namespace {

namespace fs = std::filesystem;
using qv::bench::ChildRun;
using qv::bench::OutboundPlan;
using qv::bench::OutboundStats;
using qv::bench::RunChild;
using qv::bench::SyncTree;

constexpr long kDefaultMessages = 20000;
constexpr long kSmallOutbound = 200;
constexpr size_t kHugeMessage = 100u << 20;
constexpr double kMegabyte = 1e6;

struct Options : qv::bench::BenchOptions {
    bool separate = true;
};

bool ParseOptions(int argc, char **argv, Options &o) {
    o.count = kDefaultMessages;
    return qv::bench::ParseBenchOptions(argc, argv, o, [&o](std::string_view a, const char *value) {
        if (a != "--separate" || !value) return 0;
        o.separate = std::string_view(value) != "no";
        return 2;
    });
}

bool WriteConfig(const std::string &node, bool separate) {
    FILE *f = std::fopen((node + "/quorvale.cfg").c_str(), "w");
    if (!f) return false;
    std::fprintf(f,
                 "; quorvale.cfg - the export benchmark's node\n"
                 "FidoAddr 2:292/854\nAddrMap 2:292/854.1 sysop@node.example Node Sysop\n"
                 "MailerType Binkley\nMapFidoOrg Yes\n"
                 "InboundDir %s/in/\nOutboundDir %s/out/\nSoupDir %s/soup/\nTempDir %s/temp/\n"
                 "Route 2:292/900 gate@bridge.example secret SUBJ=FTN mail\n"
                 "AreaMap FIDO.TEST alt.test\nSeparateMSG %s\n",
                 node.c_str(), node.c_str(), node.c_str(), node.c_str(), separate ? "Yes" : "No");
    return std::fclose(f) == 0;
}

long ExportedCount(const std::string &logPath) {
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

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Lays a fresh copy of `master` into the node (timed when `cp` is given,
// and the fsync of every copied file and folder that follows it in `flush`).
bool CopyIn(const Options &o, const std::string &root, const std::string &master, ChildRun *cp,
            ChildRun *flush = nullptr) {
    std::string node = root + "/node";
    std::error_code ec;
    for (const char *d : {"/out", "/queue", "/soup", "/temp", "/in"}) fs::remove_all(node + d, ec);
    for (const char *d : {"/soup", "/temp", "/in"}) fs::create_directories(node + d);
    sync();
    ChildRun run = RunChild(o.self, {"cp", "-r", master + "/out", master + "/queue", node},
                            root + "/cp.log");
    if (cp) *cp = run;
    ChildRun synced = SyncTree(o.self, {node + "/out", node + "/queue"}, root + "/sync.log");
    if (flush) *flush = synced;
    sync();
    return run.exitCode == 0 && synced.exitCode == 0;
}

bool Export(const Options &o, const std::string &root, long expected, ChildRun &run) {
    std::string log = root + "/export.log";
    run = RunChild(o.self, {o.quorvale, "export", "/config=" + root + "/node/quorvale.cfg"}, log);
    long exported = ExportedCount(log);
    if (!run.started || run.exitCode != 0 || exported != expected) {
        std::fprintf(stderr, "export failed: exit %d, %ld of %ld messages (log: %s)\n",
                     run.exitCode, exported, expected, log.c_str());
        return false;
    }
    return true;
}

// Generates an outbound of `plan`, exports it and returns the peak memory.
long PeakOf(const Options &o, const std::string &root, const OutboundPlan &plan) {
    std::string master = root + "/peak";
    std::error_code ec;
    fs::remove_all(master, ec);
    OutboundStats stats;
    std::string error;
    if (!GenerateOutbound(master, root + "/node/queue/", plan, stats, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 0;
    }
    ChildRun run;
    if (!CopyIn(o, root, master, nullptr) ||
        !Export(o, root, stats.messages + plan.routeFiles, run))
        return 0;
    fs::remove_all(master, ec);
    return run.peakRssKb;
}

int RunBench(const Options &o, const std::string &root) {
    std::string master = root + "/master", node = root + "/node";
    fs::create_directories(node);
    if (!WriteConfig(node, o.separate)) return 1;
    OutboundPlan plan;
    plan.messages = o.count;
    OutboundStats stats;
    std::string error;
    if (!GenerateOutbound(master, node + "/queue/", plan, stats, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Every queued file leaves by a generated message of its own.
    long expected = stats.messages + stats.files;
    double mb = static_cast<double>(stats.bytes) / kMegabyte;
    std::printf("outbound: %ld messages (%ld netmail, %ld echomail) in %ld packets, %ld files, "
                "%.1f MB; SeparateMSG %s\nquorvale: %s\n\n",
                stats.messages, stats.netmail, stats.echomail, stats.packets, stats.files, mb,
                o.separate ? "Yes" : "No", o.quorvale.c_str());
    // The export makes its replies durable before it removes what it sent;
    // cp does not: "cp+sync" is cp followed by an fsync of every copied
    // file and folder, the floor for a program that makes its output durable.
    std::printf("                                                         "
                "CPU s (user+system)\n");
    std::printf("round    cp -r  cp+sync   export  export/cp  export/cp+sync    "
                "cp -r  cp+sync   export  peak RSS\n");
    std::vector<double> cpTimes, cpSyncTimes, exportTimes, cpCpu, cpSyncCpu, exportCpu;
    long peak = 0;
    for (int r = 1; r <= o.runs; r++) {
        ChildRun cp, flush, ex;
        if (!CopyIn(o, root, master, &cp, &flush) || !Export(o, root, expected, ex)) return 1;
        double cpSync = cp.seconds + flush.seconds, syncCpu = cp.cpuSeconds + flush.cpuSeconds;
        cpTimes.push_back(cp.seconds);
        cpSyncTimes.push_back(cpSync);
        exportTimes.push_back(ex.seconds);
        cpCpu.push_back(cp.cpuSeconds);
        cpSyncCpu.push_back(syncCpu);
        exportCpu.push_back(ex.cpuSeconds);
        peak = std::max(peak, ex.peakRssKb);
        std::printf("%5d  %7.2f  %7.2f  %7.2f  %9.2f  %14.2f  %7.2f  %7.2f  %7.2f  %6ld KB\n", r,
                    cp.seconds, cpSync, ex.seconds, ex.seconds / cp.seconds, ex.seconds / cpSync,
                    cp.cpuSeconds, syncCpu, ex.cpuSeconds, ex.peakRssKb);
        std::fflush(stdout);
    }
    double cp = Median(cpTimes), ex = Median(exportTimes);
    std::printf("\nmedian of %d rounds (MB = 10^6 bytes of outbound):\n", o.runs);
    double cpSync = Median(cpSyncTimes);
    std::printf("  cp -r    %7.2f s  %8.0f messages/s  %7.1f MB/s  (CPU %.2f s)\n", cp,
                static_cast<double>(expected) / cp, mb / cp, Median(cpCpu));
    std::printf("  cp+sync  %7.2f s  %8.0f messages/s  %7.1f MB/s  (CPU %.2f s)\n", cpSync,
                static_cast<double>(expected) / cpSync, mb / cpSync, Median(cpSyncCpu));
    std::printf("  export   %7.2f s  %8.0f messages/s  %7.1f MB/s  (CPU %.2f s)\n", ex,
                static_cast<double>(expected) / ex, mb / ex, Median(exportCpu));
    std::printf("  export/cp  %.2f    export/cp+sync  %.2f\n", ex / cp, ex / cpSync);
    double bestCp = *std::min_element(cpTimes.begin(), cpTimes.end());
    double bestEx = *std::min_element(exportTimes.begin(), exportTimes.end());
    double bestSync = *std::min_element(cpSyncTimes.begin(), cpSyncTimes.end());
    std::printf("fastest of %d rounds: cp -r %.2f s, cp+sync %.2f s, export %.2f s, "
                "export/cp %.2f, export/cp+sync %.2f\n",
                o.runs, bestCp, bestSync, bestEx, bestEx / bestCp, bestEx / bestSync);
    std::printf("fastest CPU of %d rounds: cp -r %.2f s, cp+sync %.2f s, export %.2f s\n", o.runs,
                *std::min_element(cpCpu.begin(), cpCpu.end()),
                *std::min_element(cpSyncCpu.begin(), cpSyncCpu.end()),
                *std::min_element(exportCpu.begin(), exportCpu.end()));

    // Peak memory must not grow with the outbound or with one message.
    OutboundPlan small = plan;
    small.messages = kSmallOutbound;
    OutboundPlan huge = plan;
    huge.messages = 2;
    huge.messagesPerPacket = 2;
    huge.minSize = huge.maxSize = kHugeMessage;
    huge.routeFiles = 0;
    long smallPeak = PeakOf(o, root, small), hugePeak = PeakOf(o, root, huge);
    if (smallPeak == 0 || hugePeak == 0) return 1;
    std::printf("\nexport peak resident memory:\n");
    std::printf("  %6ld messages, small outbound     %8ld KB\n", kSmallOutbound, smallPeak);
    std::printf("  %6ld messages, %8.1f MB          %8ld KB\n", stats.messages, mb, peak);
    std::printf("  %6d messages of %zu MB each      %8ld KB\n", 2, kHugeMessage >> 20, hugePeak);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::string(argv[1]) == qv::bench::kMeasureMode)
        return qv::bench::MeasureChildMain(argc, argv);
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr, "usage: bench_export [MESSAGES] [--runs N] [--separate yes|no] "
                             "[--quorvale PATH] [--keep]\n");
        return 2;
    }
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-bench-export.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string root = name.data();
    int rc = RunBench(o, root);
    std::error_code ec;
    if (o.keep)
        std::printf("\nkept: %s\n", root.c_str());
    else
        fs::remove_all(root, ec);
    return rc;
}
