// syscall_trace.cpp - reading an strace log by file path.

#include "support/syscall_trace.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace qvtest {
namespace {

// Runs a program under strace and turns the log into a list of events in call order, which the
// query methods then search by path or by sent text. Run has to come first, since the queries read
// only what it put in events_. Each position they return is an index into that one list, so
// results of different queries can be compared directly. File paths go through Plain both when
// stored and when looked up, so a trailing slash makes no difference.
constexpr const char *kStrace = "/usr/bin/strace";

// The quoted strings of a call's arguments, in order.
std::vector<std::string> Quoted(const std::string &line) {
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = line.find('"', at)) != std::string::npos) {
        // A backslash skips two characters, so an escaped quote does not end the string; the
        // escapes stay in the result as strace wrote them.
        size_t end = at + 1;
        while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
        out.push_back(line.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return out;
}

// A folder is named with or without its trailing "/": one name for both.
std::string Plain(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The size test keeps the root folder "/" from becoming empty.
    return path;
}

}  // namespace

RunResult SyscallTrace::Run(const std::string &program, const std::vector<std::string> &args,
                            const std::string &cwd, std::string &error) {
    if (access(kStrace, X_OK) != 0) {
        error = "strace is not installed (run make deps)";
        return {};
    }
    // With -o the log stays out of the program's standard error. Data strings are cut at 256 bytes
    // by -s, so FirstSend finds only text near the start of a send.
    std::string trace = cwd + "/strace.out";
    std::vector<std::string> all = {"-f", "-qq", "-s", "256", "-o", trace, "-e",
                                    "trace=openat,write,pwrite64,fsync,fdatasync,sendto,rename,renameat,"
                                    "renameat2",
                                    program};
    all.insert(all.end(), args.begin(), args.end());
    RunResult r = RunProgram(kStrace, all, cwd, {"ASAN_OPTIONS=detect_leaks=0"});
    std::istringstream in(ReadFile(trace));
    // Maps a descriptor to the path last opened on it; a later openat that returns the same number
    // replaces the entry.
    std::map<int, std::string> open;
    std::string line;
    while (std::getline(in, line)) {
        // With -f each line starts with the process id. In "12 fsync(5) = 0" the name lies between
        // the blank at 2 and the parenthesis at 8, the descriptor is 5 and the result 0.
        size_t paren = line.find('(');
        if (paren == std::string::npos) continue;
        size_t start = line.rfind(' ', paren);
        std::string name = line.substr(start == std::string::npos ? 0 : start + 1,
                                       paren - (start == std::string::npos ? 0 : start + 1));
        // Searched from the end, because the quoted data may hold " = " too. A line without a
        // result counts as -1 and so fails the result tests below.
        size_t eq = line.rfind(" = ");
        long result = eq == std::string::npos ? -1 : std::atol(line.c_str() + eq + 3);
        int fd = std::atoi(line.c_str() + paren + 1);
        std::vector<std::string> q = Quoted(line);
        if (name == "openat" && result >= 0 && !q.empty()) {
            open[static_cast<int>(result)] = Plain(q[0]);
        } else if ((name == "fsync" || name == "fdatasync") && result == 0) {
            events_.push_back({"sync", open[fd], ""});
        } else if ((name == "write" || name == "pwrite64") && open.count(fd)) {
            events_.push_back({"write", open[fd], ""});
        } else if (name == "sendto" && !q.empty()) {
            // For a send the path field holds the data, not passed through Plain.
            events_.push_back({"send", q[0], ""});
        } else if (name.rfind("rename", 0) == 0 && result == 0 && q.size() >= 2) {
            // The new name is the second quoted string and goes into path, as RenameTo searches by
            // it.
            events_.push_back({"rename", Plain(q[1]), Plain(q[0])});
        }
    }
    if (events_.empty()) error = "no calls in the trace: " + r.err;
    return r;
}

// If this is greater than LastWrite for the same path, no recorded write came after the last sync.
long SyscallTrace::LastSync(const std::string &path) const {
    long at = -1;
    for (size_t i = 0; i < events_.size(); ++i)
        if (events_[i].kind == "sync" && events_[i].path == Plain(path)) at = static_cast<long>(i);
    return at;
}

long SyscallTrace::LastWrite(const std::string &path) const {
    long at = -1;
    for (size_t i = 0; i < events_.size(); ++i)
        if (events_[i].kind == "write" && events_[i].path == Plain(path)) at = static_cast<long>(i);
    return at;
}

long SyscallTrace::FirstWrite(const std::string &path) const {
    for (size_t i = 0; i < events_.size(); ++i)
        if (events_[i].kind == "write" && events_[i].path == Plain(path)) return static_cast<long>(i);
    return -1;
}

long SyscallTrace::FirstSend(const std::string &text) const {
    for (size_t i = 0; i < events_.size(); ++i)
        if (events_[i].kind == "send" && events_[i].path.find(text) != std::string::npos)
            return static_cast<long>(i);
    return -1;
}

// `from` is set only on a match and keeps its old value when -1 is returned.
long SyscallTrace::RenameTo(const std::string &to, std::string &from) const {
    for (size_t i = 0; i < events_.size(); ++i)
        if (events_[i].kind == "rename" && events_[i].path == Plain(to)) {
            from = events_[i].from;
            return static_cast<long>(i);
        }
    return -1;
}

// The search starts one past `after`, so passing -1 covers the whole list.
long SyscallTrace::SyncAfter(const std::string &path, long after) const {
    for (size_t i = static_cast<size_t>(after + 1); i < events_.size(); ++i)
        if (events_[i].kind == "sync" && events_[i].path == Plain(path)) return static_cast<long>(i);
    return -1;
}

}  // namespace qvtest
