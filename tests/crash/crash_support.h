// crash_support.h - the crash tests' runner.  A case lays out an input in
// which every message carries a unique token, names the program run that
// carries the messages onward, and counts the tokens wherever they may be
// afterwards (the run's output and what is left of its input).  The runner
// starts the run, kills it with SIGKILL at a random instant, runs it again
// normally to its end, and counts: a token found nowhere is a lost message
// (a failure), a token found twice a duplicate (reported, allowed where
// the transfer documents such a window).
//
// Any program and any kind of input fit: the case supplies all of it.

#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/message_tokens.h"

namespace qvcrash {

struct CrashCase {
    std::string name;
    // Lays the input out afresh (before every trial) and returns the tokens
    // it holds.
    std::function<std::set<std::string>()> prepare;
    // The run: program path and arguments, and the folder it runs in.
    std::vector<std::string> command;
    std::string cwd;
    // How often each token occurs now, in output and remaining input.
    std::function<std::map<std::string, int>()> count;
    // Longest normal run, in seconds.
    int timeoutSeconds = 120;
};

struct CrashTrial {
    long killedAfterMs = 0;  // instant of the kill after the start
    bool finishedBeforeKill = false;
    std::vector<std::string> lost;
    std::vector<std::string> duplicated;
    int rerunExitCode = -1;
};

struct CrashReport {
    long normalRunMs = 0;  // duration of the undisturbed run
    std::vector<CrashTrial> trials;
    size_t Lost() const;
    size_t Duplicated() const;
    // One line per trial, for the test's output.
    std::string Summary(const std::string &name) const;
};

// Number of kills per case: QV_CRASH_KILLS from the environment ("make
// crash" sets many), else `fallback` (the few of "make check").
int CrashKills(int fallback);

// One undisturbed run to time the case (and check it loses nothing by
// itself, counted as trial 0 with no kill), then `kills` trials.  Kill
// instants are spread at random over the normal run's duration; `seed`
// makes them repeatable.
CrashReport RunCrashTrials(const CrashCase &c, int kills, unsigned seed);

}  // namespace qvcrash
