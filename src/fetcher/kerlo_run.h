// kerlo_run.h - one run of the fetcher: its settings, its log, the REPLIES
// decision shared by the posters, and the program's start-up and transfer
// order.

#pragma once

#include <string>

#include "common/run_leftovers.h"
#include "fetcher/kerlo_config.h"
#include "fetcher/kerlo_log.h"

namespace qv {

struct KerloRun {
    KerloConfig config;
    KerloLog log;
    // -1 undecided, 0 keep REPLIES, 1 delete REPLIES (at the end, not in
    // test mode).
    int killreplies = -1;
    // What this run left for the next one: a failed transfer, a reply kept.
    RunLeftovers leftovers;
    // Refusal notices composed so far; numbers their Message-IDs.
    unsigned notices = 0;
};

// Directory test of the packet directory: prints "FATAL ERROR: subdirectory
// %s does not exist" through logprintf and returns false when the directory
// part of `path` is missing.
bool checkdir(KerloRun &run, const std::string &path);

// The whole program: command line, configuration, log, the transfers in
// their fixed order, REPLIES.  Returns the exit code: 0 after the transfers
// ran, 1 for an unreadable configuration or a missing SOUPDIR, 3 when
// another run holds the packet directory, 75 (with "/status") when
// something was left for the next run, 255 for the usage text or a
// missing packet directory.  "--help" and "--version" end with 0.
int kerlomain(int argc, const char *const *argv);

}  // namespace qv
