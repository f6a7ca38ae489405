// kerlo_run.cpp - start-up of kerlo and the order of its transfers.
//
// Prints the usage text (exit 255), "Error: can't read %s" (exit 1),
// "Error: SOUPDIR not defined in %s" (exit 1), "FATAL ERROR: subdirectory
// %s does not exist" (exit 255), "Error: the SOUP folder %s is in use by
// another run" (exit 3, kExitLocked), "Configuration file %s" once the
// run holds the packet directory, and "\nDone.\n" at the end (exit 0, or 75 with
// "/status" when something was left for the next run).

#include "fetcher/kerlo_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/config_search.h"
#include "common/config_values.h"
#include "common/files.h"
#include "common/limits.h"
#include "common/program_info.h"
#include "common/soup_lock.h"
#include "fetcher/kerlo_commandline.h"
#include "fetcher/product_name.h"
#include "fetcher/transfers.h"

namespace qv {

bool checkdir(KerloRun &run, const std::string &path) {
    std::string tested;
    if (DirectoryOfPathExists(path, tested)) return true;
    logprintf(run.log, "FATAL ERROR: subdirectory %s does not exist\n", tested.c_str());
    return false;
}

// The configuration file to read: the "/config=" file, the one beside the
// program, or the installed one.
std::string findconfigfile(KerloConfig &cfg) {
    std::string installed = SystemConfigFile("kerlo", "kerlo.cfg");
    std::string path =
        FindConfigFile(cfg.configfile, cfg.configgiven != 0, cfg.programdir, installed, kMaxPath);
    if (path == installed) cfg.configfile = path;
    return path;
}

// Runs the transfers selected, each only when its flag is set; a transfer
// that fails leaves its work for the next run.
void runtransfers(KerloRun &run) {
    const KerloConfig &cfg = run.config;
    using Transfer = int (*)(KerloRun &);
    const struct {
        int selected;
        Transfer transfer;
    } order[] = {{cfg.transfer[EMAIL][POST], postemail},
                 {cfg.transfer[NEWS][POST], postnews},
                 {cfg.transfer[EMAIL][FETCH], fetchemail},
                 {cfg.transfer[NEWS][FETCH], fetchnews}};
    for (const auto &step : order)
        if (step.selected && step.transfer(run) == 0) run.leftovers.Note();
    // REPLIES kept: a reply was not sent or not read.
    if (run.killreplies == 0) run.leftovers.Note();
}

int kerlomain(int argc, const char *const *argv) {
    KerloRun run;
    KerloConfig &cfg = run.config;
    switch (FindInfoRequest(argc, argv)) {
        case InfoRequest::Version:
            PrintVersion("kerlo", FetcherProductName());
            return 0;
        case InfoRequest::Help:
            showhelp();
            return 0;
        case InfoRequest::None:
            break;
    }
    if (!parsecommandline(argc, argv, cfg)) {
        showusage();
        return 255;
    }
    cfg.programdir = ProgramDirectory(argc > 0 ? argv[0] : "");
    std::string configpath = findconfigfile(cfg);
    if (!readconfigfile(cfg, configpath)) return 1;
    if (cfg.soupdir.empty()) {
        std::fprintf(stderr, "Error: SOUPDIR not defined in %s\n", cfg.configfile.c_str());
        return 1;
    }
    if (!checkdir(run, cfg.soupdir)) return 255;
    // One run at a time on the packet directory, for kerlo and quorvale
    // alike: held until the program ends.
    SoupFolderLock lock;
    switch (lock.Acquire(cfg.soupdir)) {
        case SoupLockResult::Locked:
            break;
        case SoupLockResult::Busy:
            std::fprintf(stderr, "Error: the SOUP folder %s is in use by another run\n",
                         cfg.soupdir.c_str());
            return kExitLocked;
        case SoupLockResult::Error:
            std::fprintf(stderr, "Error: cannot lock the SOUP folder %s: %s\n",
                         cfg.soupdir.c_str(), std::strerror(errno));
            return 255;
    }
    std::printf("Configuration file %s\n", configpath.c_str());
    std::fflush(stdout);
    cfg.newsgroupsfile = PathInProgramDir(cfg.newsgroupsfile, cfg.programdir, kMaxPath);
    if (!cfg.logfile.empty()) run.log.Open(cfg.logfile);
    // The socket interface needs no start on this platform.
    run.killreplies = -1;
    runtransfers(run);
    if (cfg.testmode == 0 && run.killreplies == 1) std::remove((cfg.soupdir + "REPLIES").c_str());
    std::fputs("\nDone.\n", stdout);
    std::fflush(stdout);
    run.log.Close();
    return FinishedRunExitCode(cfg.exitstatus != 0, run.leftovers, 0);
}

}  // namespace qv
