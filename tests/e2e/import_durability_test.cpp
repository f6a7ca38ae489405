// import_durability_test.cpp - the order of the import's system calls, as
// strace sees them: every packet and decoded file is synced before it gets
// its final name, the inbound folder is synced after that and before the
// SOUP file whose messages they hold is removed, and AREAS goes only after
// the removals are on the disk.  Removing any of these syncs fails here.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "import_run.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using qvtest::ImportRun;
using qvtest::kImportMail;

struct Event {
    std::string call;  // sync, link, rename, unlink
    std::string from, to;
};

// The events of an strace log in the order their calls completed, with
// the paths of synced descriptors looked up from their openat.
std::vector<Event> ReadTrace(const std::string &log) {
    std::vector<Event> events;
    std::map<std::string, std::string> unfinished;  // pid -> start of its call
    std::map<long, std::string> paths;              // descriptor -> path
    static const std::regex kCall(R"re(^(\w+)\((.*)\)\s+=\s+(-?\d+))re");
    static const std::regex kQuoted(R"re("((?:[^"\\]|\\.)*)")re");
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        std::string pid = line.substr(0, blank), rest = line.substr(blank + 1);
        rest.erase(0, rest.find_first_not_of(' '));  // the process number is padded
        size_t cut = rest.find(" <unfinished ...>");
        if (cut != std::string::npos) {
            unfinished[pid] = rest.substr(0, cut);
            continue;
        }
        if (rest.rfind("<... ", 0) == 0) {
            size_t resumed = rest.find(" resumed>");
            if (resumed == std::string::npos) continue;
            rest = unfinished[pid] + rest.substr(resumed + 9);
        }
        std::smatch m;
        if (!std::regex_search(rest, m, kCall)) continue;
        std::string name = m[1], args = m[2];
        long result = std::stol(m[3]);
        if (result < 0) continue;
        std::vector<std::string> quoted;
        for (std::sregex_iterator it(args.begin(), args.end(), kQuoted), end; it != end; ++it)
            quoted.push_back((*it)[1]);
        if (name == "openat" && !quoted.empty()) {
            paths[result] = quoted[0];
        } else if (name == "fsync" || name == "fdatasync") {
            events.push_back({"sync", paths[std::stol(args)], ""});
        } else if ((name == "link" || name == "linkat" || name.rfind("rename", 0) == 0) &&
                   quoted.size() >= 2) {
            events.push_back(
                {name.rfind("rename", 0) == 0 ? "rename" : "link", quoted[0], quoted[1]});
        } else if ((name == "unlink" || name == "unlinkat") && !quoted.empty()) {
            events.push_back({"unlink", quoted[0], ""});
        }
    }
    return events;
}

bool EndsWith(const std::string &s, const std::string &end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Index of the first event at or after `from` for which `match` holds, or -1.
template <typename Match>
long Find(const std::vector<Event> &events, long from, Match match) {
    for (long i = std::max(from, 0L); i < static_cast<long>(events.size()); i++)
        if (match(events[i])) return i;
    return -1;
}

TEST_F(ImportRun, EverySyncComesBeforeTheRemovalItProtects) {
    std::string strace = "/usr/bin/strace";
    if (!fs::exists(strace)) GTEST_SKIP() << "strace is not installed";
    const std::string attachment =
        "From: Ann <ann@example.org>\nTo: Sysop <uucp@example.net>\nSubject: File\n"
        "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"B\"\n\n"
        "--B\nContent-Type: text/plain\n\nThe file.\n--B\n"
        "Content-Type: text/plain; name=\"NOTE.TXT\"\nContent-Transfer-Encoding: base64\n\n"
        "aGVsbG8gd29ybGQK\n--B--\n";
    qvtest::WriteFile(Soup("00000001.MSG"), qvtest::SoupBinaryRecords({kImportMail, attachment}));
    qvtest::WriteFile(Soup("00000002.MSG"), qvtest::SoupBinaryRecords({kImportMail}));
    qvtest::WriteFile(Soup("AREAS"), "00000001\tEmail\tbn\n00000002\tEmail\tbn\n");
    qvtest::WriteFile(dir_ / "quorvale.cfg", config_ + "AttachMail decode\n");
    auto r = qvtest::RunProgram(
        strace,
        {"-f", "-qq", "-o", dir_ / "trace", "-e",
         "trace=openat,fsync,fdatasync,link,linkat,rename,renameat,renameat2,unlink,unlinkat",
         qvtest::QuorvalePath(), "import", "/config=" + dir_ / "quorvale.cfg"},
        dir_.path(), {"ASAN_OPTIONS=detect_leaks=0"});  // the leak check cannot run traced
    ASSERT_EQ(0, r.exitCode) << r.err;
    ASSERT_TRUE(qvtest::FileExists(dir_ / "in/NOTE.TXT")) << r.err;
    const std::string trace = qvtest::ReadFile(dir_ / "trace");
    std::vector<Event> ev = ReadTrace(trace);
    const std::string in = dir_ / "in", soup = dir_ / "soup";
    auto syncOf = [](const std::string &path) {
        return [path](const Event &e) { return e.call == "sync" && e.from == path; };
    };

    // AREAS is taken under its work name, and that is on the disk, first.
    long taken = Find(ev, 0, [&](const Event &e) {
        return e.call == "rename" && e.from == Soup("AREAS") && e.to == Soup("AREAS.QVW");
    });
    ASSERT_GE(taken, 0) << trace;
    EXPECT_GE(Find(ev, taken, syncOf(soup)), 0);

    long lastRemoval = -1;
    // Each message file ends its packet, and the files are taken in the
    // order of AREAS: the n-th packet named holds the n-th file's messages.
    // The removals run on a thread of their own and may show up after the
    // next file's packet was named.
    long named = -1;
    for (const char *file : {"00000001.MSG", "00000002.MSG"}) {
        SCOPED_TRACE(file);
        long removed =
            Find(ev, 0, [&](const Event &e) { return e.call == "unlink" && e.from == Soup(file); });
        ASSERT_GE(removed, 0);
        lastRemoval = std::max(lastRemoval, removed);
        // Its packet: synced, then named, then the inbound synced, then removal.
        named = Find(ev, named + 1,
                     [](const Event &e) { return e.call == "link" && EndsWith(e.to, ".PKT"); });
        ASSERT_GE(named, 0);
        EXPECT_LT(named, removed);
        long synced = Find(ev, 0, syncOf(ev[named].from));
        EXPECT_GE(synced, 0);
        EXPECT_LT(synced, named);
        long folder = Find(ev, named, syncOf(in));
        EXPECT_GT(folder, named);
        EXPECT_LT(folder, removed);
    }
    // The decoded file: written under its temporary name, synced, named,
    // and all before its message file is removed.
    long decoded = Find(
        ev, 0, [&](const Event &e) { return e.call == "link" && e.to == dir_ / "in/NOTE.TXT"; });
    ASSERT_GE(decoded, 0);
    EXPECT_TRUE(EndsWith(ev[decoded].from, ".QVD")) << ev[decoded].from;
    long decodedSync = Find(ev, 0, syncOf(ev[decoded].from));
    EXPECT_GE(decodedSync, 0);
    EXPECT_LT(decodedSync, decoded);
    EXPECT_LT(decoded, Find(ev, 0, [&](const Event &e) {
                  return e.call == "unlink" && e.from == Soup("00000001.MSG");
              }));
    // The work file goes after the removals, once the SOUP folder is synced.
    long work = Find(
        ev, 0, [&](const Event &e) { return e.call == "unlink" && e.from == Soup("AREAS.QVW"); });
    ASSERT_GT(work, lastRemoval);
    long soupSync = Find(ev, lastRemoval, syncOf(soup));
    EXPECT_GT(soupSync, lastRemoval);
    EXPECT_LT(soupSync, work);
}

}  // namespace
