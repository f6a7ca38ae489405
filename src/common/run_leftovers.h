// run_leftovers.h - what a run of either program left for the next run: a
// transfer that failed, a message file kept or renamed ".BAD", a source or
// a reply that stays where it was.  The run's context counts them; with
// "/status" the program then ends with kExitLeftForNextRun instead of 0, so
// that a batch job can tell that something needs another run or a look.

#pragma once

namespace qv {

// EX_TEMPFAIL of sysexits.h: the run finished, something is left over.
inline constexpr int kExitLeftForNextRun = 75;

struct RunLeftovers {
    long count = 0;

    void Note() { count++; }
    bool Any() const { return count > 0; }
};

// The exit code of a run that finished: kExitLeftForNextRun when "/status"
// was given and something was left, else `done`.
inline int FinishedRunExitCode(bool status, const RunLeftovers &left, int done) {
    return status && left.Any() ? kExitLeftForNextRun : done;
}

}  // namespace qv
