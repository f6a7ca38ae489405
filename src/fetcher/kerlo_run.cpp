// kerlo_run.cpp - start-up of kerlo and the order of its transfers.
//
// Prints the usage text (exit 255), "Error: can't read %s" (exit 1),
// "Error: SOUPDIR not defined in %s" (exit 1), "FATAL ERROR: subdirectory
// %s does not exist" (exit 255), "Error: the SOUP folder %s is in use by
// another run" (exit 3, kExitLocked), and "\nDone.\n" at the end (exit 0).

#include "fetcher/kerlo_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/config_values.h"
#include "common/files.h"
#include "common/limits.h"
#include "common/soup_lock.h"
#include "fetcher/kerlo_commandline.h"
#include "fetcher/transfers.h"

namespace qv {

bool checkdir(KerloRun &run, const std::string &path) {
    std::string tested;
    if (DirectoryOfPathExists(path, tested)) return true;
    logprintf(run.log, "FATAL ERROR: subdirectory %s does not exist\n", tested.c_str());
    return false;
}

int kerlomain(int argc, const char *const *argv) {
    KerloRun run;
    KerloConfig &cfg = run.config;
    if (!parsecommandline(argc, argv, cfg)) {
        showusage();
        return 255;
    }
    cfg.programdir = ProgramDirectory(argc > 0 ? argv[0] : "");
    if (!readconfigfile(cfg, cfg.configfile)) return 1;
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
    cfg.newsgroupsfile = PathInProgramDir(cfg.newsgroupsfile, cfg.programdir, kMaxPath);
    if (!cfg.logfile.empty()) run.log.Open(cfg.logfile);
    // The socket interface needs no start on this platform.
    run.killreplies = -1;
    if (cfg.transfer[EMAIL][POST]) postemail(run);
    if (cfg.transfer[NEWS][POST]) postnews(run);
    if (cfg.transfer[EMAIL][FETCH]) fetchemail(run);
    if (cfg.transfer[NEWS][FETCH]) fetchnews(run);
    if (cfg.testmode == 0 && run.killreplies == 1) std::remove((cfg.soupdir + "REPLIES").c_str());
    std::fputs("\nDone.\n", stdout);
    std::fflush(stdout);
    run.log.Close();
    return 0;
}

}  // namespace qv
