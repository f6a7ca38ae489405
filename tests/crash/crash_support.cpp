// crash_support.cpp - start, kill at a random instant, rerun, count.

#include "crash/crash_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "support/test_support.h"

namespace qvcrash {
namespace {

using Clock = std::chrono::steady_clock;

// Counts whole milliseconds, cut off rather than rounded, on a clock that changes to the system
// time don't move.
long MillisecondsSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Returns the child's pid to the caller. The child never returns: execv replaces it, or _exit ends
// it without flushing the stdio buffers fork copied from the test.
pid_t Start(const CrashCase &c) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (!c.cwd.empty() && chdir(c.cwd.c_str()) != 0) _exit(127);
    std::vector<char *> argv;
    // The pointers borrow from c.command, which outlives them; execv wants a null pointer after
    // the last one.
    for (const auto &a : c.command) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Runs to the end; the exit code, or -1.
int RunToEnd(const CrashCase &c) {
    // The command must hold at least the program path, as args starts one past it.
    std::vector<std::string> args(c.command.begin() + 1, c.command.end());
    return qvtest::RunProgram(c.command[0], args, c.cwd, {}, "", c.timeoutSeconds).exitCode;
}

// Sorts the expected tokens by count: with tokens a, b, c and counts a=1, c=3, b is lost and c is
// listed once as duplicated. Tokens not expected are ignored.
void Judge(const CrashCase &c, const std::set<std::string> &tokens, CrashTrial &trial) {
    std::map<std::string, int> counts = c.count();
    for (const std::string &t : tokens) {
        auto it = counts.find(t);
        if (it == counts.end() || it->second == 0)
            trial.lost.push_back(t);
        else if (it->second > 1)
            trial.duplicated.push_back(t);
    }
}

}  // namespace

// A token lost in two trials counts twice, and trial 0 is included.
size_t CrashReport::Lost() const {
    size_t n = 0;
    for (const auto &t : trials) n += t.lost.size();
    return n;
}

size_t CrashReport::Duplicated() const {
    size_t n = 0;
    for (const auto &t : trials) n += t.duplicated.size();
    return n;
}

std::string CrashReport::Summary(const std::string &name) const {
    std::string text = name + ": normal run " + std::to_string(normalRunMs) + " ms\n";
    for (size_t i = 0; i < trials.size(); ++i) {
        const CrashTrial &t = trials[i];
        text += "  trial " + std::to_string(i) + ": ";
        text += i == 0 ? std::string("no kill")
                       : t.finishedBeforeKill
                             ? "ended before the kill at " + std::to_string(t.killedAfterMs) + " ms"
                             : "killed after " + std::to_string(t.killedAfterMs) + " ms";
        text += ", rerun exit " + std::to_string(t.rerunExitCode) + ", lost " +
                std::to_string(t.lost.size()) + ", duplicates " +
                std::to_string(t.duplicated.size());
        if (!t.lost.empty()) text += " (first lost " + t.lost.front() + ")";
        text += "\n";
    }
    return text;
}

int CrashKills(int fallback) {
    const char *env = std::getenv("QV_CRASH_KILLS");
    // Unset, "abc", "0" and "-2" all end in the fallback; "50" gives 50.
    int n = env != nullptr ? std::atoi(env) : 0;
    return n > 0 ? n : fallback;
}

CrashReport RunCrashTrials(const CrashCase &c, int kills, unsigned seed) {
    CrashReport report;
    {
        CrashTrial normal;
        std::set<std::string> tokens = c.prepare();
        // The clock starts after prepare(), so laying out the input doesn't stretch the kill
        // range.
        auto start = Clock::now();
        normal.rerunExitCode = RunToEnd(c);
        report.normalRunMs = MillisecondsSince(start);
        Judge(c, tokens, normal);
        report.trials.push_back(normal);
    }
    // A normal run of 400 ms gives instants from 0 to 400 * 5 / 4 + 1 = 501 ms, so some trials may
    // end before their kill.
    std::mt19937 random(seed);
    // Kill instants cover the whole run and a little past its usual end.
    std::uniform_int_distribution<long> instant(0, report.normalRunMs * 5 / 4 + 1);
    for (int k = 0; k < kills; ++k) {
        CrashTrial trial;
        std::set<std::string> tokens = c.prepare();
        trial.killedAfterMs = instant(random);
        pid_t pid = Start(c);
        auto start = Clock::now();
        int status = 0;
        while (MillisecondsSince(start) < trial.killedAfterMs) {
            // WNOHANG polls without blocking. A match also reaps the child, after which its pid
            // must not be signalled, as the system may reuse it.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                trial.finishedBeforeKill = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!trial.finishedBeforeKill) {
            kill(pid, SIGKILL);
            // Waits until the killed process is really gone, so that it can't overlap with the
            // rerun.
            waitpid(pid, &status, 0);
        }
        trial.rerunExitCode = RunToEnd(c);
        Judge(c, tokens, trial);
        report.trials.push_back(trial);
    }
    return report;
}

}  // namespace qvcrash
