// lists_bench_main.cpp - bench_lists: the gateway's own mailing lists on a
// list of many members.  Times `quorvale import` of list commands and of
// list postings beside an import of as many plain mails (the import's
// usual rate), and `quorvale pack` of the list file beside `cp` of the same
// file in the same round; reports the peak memory of the import with a
// small and with the full list, and with few and many commands.
//
// Usage: bench_lists [MEMBERS] [--commands N] [--postings N] [--runs N]
//                    [--quorvale PATH] [--keep]
//   MEMBERS     members of the generated list (default 100000), with one
//               deleted record for every ten members, so pack has work
//   --commands  list commands to import (default 1000: 60% subscribe,
//               30% unsubscribe, 10% changepass)
//   --postings  postings from members to import (default 100)
//   --runs      timed rounds (default 3); medians are reported
//   --quorvale  the program to measure (default: quorvale beside this one)
//   --keep      leave the temporary folder, with what the last round of
//               each import wrote (list file, SOUP folder, console) in
//               kept-commands/, kept-postings/ and kept-plain/ for
//               comparing the output of two builds
// Every round starts from fresh copies of the list file and the SOUP
// packet, put on the disk before the timed run: a node's list file has
// long been on the disk when an import syncs its changes, so the sync of
// the bench's own writing is not counted against the import.  Exit status 1 when a run fails or the import's statistics do
// not account for every command and posting.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support/bench_options.h"
#include "bench_support/child_run.h"
#include "common/durable.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using qv::bench::ChildRun;
using qv::bench::RunChild;

constexpr long kDefaultMembers = 100000;
constexpr long kDefaultCommands = 1000;
constexpr long kDefaultPostings = 100;
constexpr long kSmallList = 1000;
constexpr int kDefaultRuns = 3;
constexpr size_t kPostingBody = 2000;
constexpr double kMegabyte = 1e6;

struct Options : qv::bench::BenchOptions {
    long commands = kDefaultCommands;
    long postings = kDefaultPostings;
};

bool ParseOptions(int argc, char **argv, Options &o) {
    o.count = kDefaultMembers;
    o.runs = kDefaultRuns;
    auto own = [&o](std::string_view a, const char *value) {
        if (!value) return 0;
        if (a == "--commands") {
            o.commands = std::atol(value);
        } else if (a == "--postings") {
            o.postings = std::atol(value);
        } else {
            return 0;
        }
        return 2;
    };
    return qv::bench::ParseBenchOptions(argc, argv, o, own) && o.commands >= 0 &&
           o.postings >= 0;
}

// Member i's address: first letters spread over the 27 index chains.
std::string MemberAddress(long i) {
    static const char kFirst[] = "abcdefghijklmnopqrstuvwxyz0";
    return std::string(1, kFirst[i % 27]) + "user" + std::to_string(i) + "@host" +
           std::to_string(i % 97) + ".example";
}

// Statuses: most members post, some read only, a few are barred.
int MemberStatus(long i) { return i % 211 == 7 ? 3 : i % 50 == 3 ? 2 : 1; }

std::string ListFile(long members) {
    std::string text =
        "ListName Bench List\nListAddress bench@lists.example\nListArea BENCH.LIST\n"
        "KeeperAddress keeper@example.net\nSubscribeInfo ./reply.txt\nWelcome ./reply.txt\n"
        "GoodBye ./reply.txt\nPasswordInfo ./reply.txt\nNewPassword ./reply.txt\n"
        "ReadOnly ./reply.txt\nBlackList ./reply.txt\nListUsers\n";
    for (long i = 0; i < members; i++) {
        text += "+\n" + MemberAddress(i) + "\nMember " + std::to_string(i) + "\n" +
                std::to_string(MemberStatus(i)) + "\n\n";
        if (i % 10 == 9) text += "*\ngone" + std::to_string(i) + "@host.example\n\n1\n\n";
    }
    return text;
}

std::string Mail(const std::string &from, const std::string &to, const std::string &subject,
                 long n, const std::string &body) {
    return "From: " + from + "\nTo: " + to + "\nSubject: " + subject + "\nMessage-ID: <b" +
           std::to_string(n) + "@bench.example>\nDate: Wed, 16 Dec 2026 10:00:00 +0100\n\n" +
           body;
}

std::string Body() {
    std::string body;
    while (body.size() < kPostingBody) body += "A line of a posting to the bench list, as usual.\n";
    return body;
}

std::vector<std::string> Commands(long count, long members) {
    std::vector<std::string> out;
    for (long n = 0; n < count; n++) {
        long member = (n * 7919) % members;
        if (MemberStatus(member) == 3) member = (member + 1) % members;
        std::string subject, from = MemberAddress(member);
        if (n % 10 < 6) {
            subject = "subscribe";
            from = "new" + std::to_string(n) + "@elsewhere.example";
        } else if (n % 10 < 9) {
            subject = "unsubscribe";
        } else {
            subject = "changepass x y";
        }
        out.push_back(Mail(from, "bench@lists.example", subject, n, "\n"));
    }
    return out;
}

std::vector<std::string> Postings(long count, long members) {
    std::vector<std::string> out;
    for (long n = 0; n < count; n++) {
        long member = (n * 104729) % members;
        while (MemberStatus(member) != 1) member = (member + 1) % members;
        out.push_back(Mail(MemberAddress(member), "bench@lists.example",
                           "Posting " + std::to_string(n), n, Body()));
    }
    return out;
}

std::vector<std::string> PlainMails(long count) {
    std::vector<std::string> out;
    for (long n = 0; n < count; n++)
        out.push_back(Mail("someone" + std::to_string(n) + "@elsewhere.example",
                           "sysop@node.example", "Plain mail " + std::to_string(n), n, Body()));
    return out;
}

struct Node {
    std::string dir;  // ends in "/"
    std::string list;

    void Prepare(const std::string &listText, const std::vector<std::string> &messages) {
        fs::remove_all(dir + "soup");
        fs::remove_all(dir + "in");
        for (const char *d : {"in", "soup", "net", "temp"}) fs::create_directories(dir + d);
        qvtest::WriteFile(list, listText);
        qvtest::WriteFile(dir + "soup/00000001.MSG", qvtest::SoupBinaryRecords(messages));
        qvtest::WriteFile(dir + "soup/AREAS", "00000001\tEmail\tbn\n");
        for (const std::string &path : {list, dir + "soup/00000001.MSG", dir + "soup/AREAS"})
            qv::SyncToDisk(path);
    }
};

struct Measured {
    std::vector<double> seconds;
    std::vector<double> cpu;
    long peakKb = 0;
    bool ok = true;
    std::string output;  // of the last run

    static double MedianOf(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    }
    double Median() const { return MedianOf(seconds); }
    double CpuMedian() const { return MedianOf(cpu); }
    void Add(const ChildRun &run, const std::string &outputPath) {
        ok = ok && run.started && run.exitCode == 0;
        seconds.push_back(run.seconds);
        cpu.push_back(run.cpuSeconds);
        peakKb = std::max(peakKb, run.peakRssKb);
        output = qvtest::ReadFile(outputPath);
    }
};

// Imports `messages` against a list of `listText` in `runs` fresh rounds;
// with --keep, what the last round wrote is copied to kept-`name`/.
Measured Import(const Options &o, Node &node, const std::string &listText,
                const std::vector<std::string> &messages, int runs, const std::string &name) {
    Measured m;
    for (int r = 0; r < runs; r++) {
        node.Prepare(listText, messages);
        std::string out = node.dir + "import.out";
        m.Add(RunChild(o.self, {o.quorvale, "import", "/config=" + node.dir + "q.cfg"}, out),
              out);
    }
    if (o.keep && !name.empty()) {
        std::string kept = node.dir + "kept-" + name + "/";
        fs::remove_all(kept);
        fs::create_directories(kept);
        fs::copy(node.dir + "soup", kept + "soup");
        fs::copy_file(node.list, kept + "bench.lst");
        fs::copy_file(node.dir + "import.out", kept + "import.out");
    }
    return m;
}

bool Counted(const Measured &m, const std::string &line) {
    if (m.output.find(line) != std::string::npos) return true;
    std::fprintf(stderr, "expected \"%s\" in the import's output:\n%s\n", line.c_str(),
                 m.output.c_str());
    return false;
}

std::string Field(long n, int width) {
    std::string text = std::to_string(n);
    return text + std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(text.size()))), ' ');
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::string(argv[1]) == qv::bench::kMeasureMode)
        return qv::bench::MeasureChildMain(argc, argv);
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: bench_lists [MEMBERS] [--commands N] [--postings N] [--runs N] "
                     "[--quorvale PATH] [--keep]\n");
        return 2;
    }

    char tmpl[] = "/tmp/bench_lists.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    Node node{std::string(tmpl) + "/", std::string(tmpl) + "/bench.lst"};
    qvtest::WriteFile(node.dir + "reply.txt", "Dear @YOURNAME@, this is @LISTNAME@.\n");
    qvtest::WriteFile(node.dir + "q.cfg",
                      "FidoAddr 2:292/1\nAddrMap 2:292/100 sysop@node.example Sysop\n"
                      "MailerType ArcMail\nInboundDir ./in\nNetmailDir ./net\nSoupDir ./soup\n"
                      "TempDir ./temp\nListConfig ./bench.lst\n");
    if (chdir(node.dir.c_str()) != 0) return 1;

    std::string full = ListFile(o.count), small = ListFile(kSmallList);
    auto commands = Commands(o.commands, o.count);
    auto postings = Postings(o.postings, o.count);
    auto plain = PlainMails(o.commands + o.postings);
    size_t plainBytes = 0;
    for (const auto &m : plain) plainBytes += m.size();
    std::printf("list of %ld members (%.1f MB, one deleted record per ten members)\n",
                o.count, static_cast<double>(full.size()) / kMegabyte);

    Measured cmd = Import(o, node, full, commands, o.runs, "commands");
    Measured post = Import(o, node, full, postings, o.runs, "postings");
    uintmax_t copies = 0;  // what the last round of postings wrote for kerlo
    for (const auto &e : fs::directory_iterator(node.dir + "soup"))
        if (e.path().filename().string().rfind("MAIL", 0) == 0) copies += e.file_size();
    Measured base = Import(o, node, full, plain, o.runs, "plain");
    bool ok = cmd.ok && post.ok && base.ok &&
              Counted(cmd, "listmsg: 0      listcmd: " + Field(o.commands, 5)) &&
              Counted(post, "listmsg: " + Field(o.postings, 5));
    double cmdS = cmd.Median(), postS = post.Median(), baseS = base.Median();
    auto rate = [](long n, double s) { return s > 0 ? static_cast<double>(n) / s : 0; };
    auto mb = [](long kb) { return static_cast<double>(kb) / 1024; };
    std::printf("import %ld commands:    %7.3f s (cpu %6.3f s) %8.0f /s   peak %6.1f MB\n",
                o.commands, cmdS, cmd.CpuMedian(), rate(o.commands, cmdS), mb(cmd.peakKb));
    std::printf("import %ld postings:     %7.3f s (cpu %6.3f s) %8.0f /s   peak %6.1f MB, "
                "%.0f MB of copies (%.1f MB/s)\n",
                o.postings, postS, post.CpuMedian(), rate(o.postings, postS), mb(post.peakKb),
                static_cast<double>(copies) / kMegabyte,
                postS > 0 ? static_cast<double>(copies) / kMegabyte / postS : 0);
    std::printf("import %ld plain mails: %7.3f s (cpu %6.3f s) %8.0f /s   peak %6.1f MB  (the "
                "usual rate; %.1f MB/s of mail)\n",
                o.commands + o.postings, baseS, base.CpuMedian(), rate(o.commands + o.postings, baseS),
                mb(base.peakKb),
                baseS > 0 ? static_cast<double>(plainBytes) / kMegabyte / baseS : 0);

    // Memory: the member index, not the number of messages.
    Measured smallList = Import(o, node, small, Commands(o.commands, kSmallList), 1, "");
    Measured fewCommands = Import(o, node, full, Commands(o.commands / 10, o.count), 1, "");
    std::printf("peak memory: %ld members %.1f MB, %ld members %.1f MB; %ld commands %.1f MB, "
                "%ld commands %.1f MB\n",
                kSmallList, mb(smallList.peakKb), o.count, mb(cmd.peakKb), o.commands / 10,
                mb(fewCommands.peakKb), o.commands, mb(cmd.peakKb));
    ok = ok && smallList.ok && fewCommands.ok;

    // pack beside cp of the same file, in the same round; pack must also
    // put its file on the disk, so cp followed by a sync of the copy is
    // shown too.
    Measured pack, cp, sync;
    for (int r = 0; r < o.runs; r++) {
        node.Prepare(full, {});
        fs::remove(node.dir + "copy.lst");
        std::string out = node.dir + "pack.out";
        cp.Add(RunChild(o.self, {"cp", node.list, node.dir + "copy.lst"}, out), out);
        sync.Add(RunChild(o.self, {"sync", node.dir + "copy.lst"}, out), out);
        pack.Add(RunChild(o.self, {o.quorvale, "pack", "/config=" + node.dir + "q.cfg"}, out),
                 out);
    }
    ok = ok && pack.ok && cp.ok && sync.ok &&
         Counted(pack, "--> removed " + std::to_string(o.count / 10));
    double packS = pack.Median(), cpS = cp.Median(), syncS = sync.Median();
    std::printf("pack:  %7.3f s (cpu %6.3f s)   cp: %7.3f s   pack/cp %.2f   cp+sync: %7.3f s   "
                "pack/(cp+sync) %.2f   peak %.1f MB\n",
                packS, pack.CpuMedian(), cpS, cpS > 0 ? packS / cpS : 0, cpS + syncS,
                cpS + syncS > 0 ? packS / (cpS + syncS) : 0, mb(pack.peakKb));

    if (o.keep)
        std::printf("kept %s\n", node.dir.c_str());
    else
        fs::remove_all(node.dir);
    return ok ? 0 : 1;
}
