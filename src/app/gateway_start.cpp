// gateway_start.cpp - the gateway's run: banner, command line, settings,
// validation, directories, log file and dispatch.

#include "app/gateway_start.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string_view>

#include "app/command_line.h"
#include "app/config_summary.h"
#include "common/calendar.h"
#include "common/config_search.h"
#include "common/config_values.h"
#include "common/files.h"
#include "common/limits.h"
#include "common/program_info.h"
#include "common/run_leftovers.h"
#include "common/soup_lock.h"
#include "common/text.h"
#include "export/export_command.h"
#include "export/export_limits.h"
#include "frame/config_reader.h"
#include "frame/frame_limits.h"
#include "frame/product_name.h"
#include "import/import_soup.h"
#include "lists/gateway_list_hooks.h"
#include "lists/load_list_config.h"
#include "lists/pack_lists.h"

namespace qv {

// Carries a gateway run from the program's arguments to its exit code. RunGateway creates the
// GatewayRun that the steps share, and RunSteps takes it through them in a fixed order: arguments,
// environment, configuration with its lists, validation, directories, log file, SOUP folder lock
// and command. Each step relies on what the earlier ones stored in the run, and a failed check
// returns its exit code before a command has started. TakeEnvironmentDefaults must come before the
// configuration is read, because it overwrites TimeZone and TempDir without looking at their old
// values.
void TakeEnvironmentDefaults(GatewayConfig &config) {
    if (const char *tz = std::getenv("TZ")) config.TimeZone = CopyCut(tz, kMaxTimeZone);
    if (const char *temp = std::getenv("TEMP")) config.TempDir = DirectoryValue(temp, kMaxPath);
}

// Reports the first fault only, on stderr, since the log file is not open yet. configFile serves
// the messages and is not opened here. OutboundDir is required for Binkley and NetmailDir for
// ArcMail.
bool ValidateConfig(const GatewayConfig &config, const std::string &configFile) {
    const char *file = configFile.c_str();
    if (config.FidoAddr.zone == 0) {
        std::fprintf(stderr, "Error: no valid gateway Fido-address defined in %s\n", file);
    } else if (config.AddrMap.empty()) {
        std::fprintf(stderr, "Error: no address mappings defined in %s\n", file);
    } else if (config.MailerType == MailerKind::None) {
        std::fprintf(stderr, "Error: no valid mailer type defined in %s\n", file);
    } else if (config.InboundDir.empty() ||
               (config.OutboundDir.empty() && config.MailerType == MailerKind::Binkley) ||
               (config.NetmailDir.empty() && config.MailerType == MailerKind::ArcMail) ||
               config.SoupDir.empty()) {
        std::fprintf(stderr, "Error: required directories not defined in %s\n", file);
    } else {
        return true;
    }
    return false;
}

// The message names the directory as DirectoryOfPathExists tested it, which it hands back in
// tested, along with the configuration keyword to correct.
bool checkdir(GatewayLog &log, const char *keyword, const std::string &dir) {
    std::string tested;
    if (DirectoryOfPathExists(dir, tested)) return true;
    logprintf(log, "FATAL ERROR: subdirectory %s (%s) does not exist\n", tested.c_str(), keyword);
    return false;
}

bool CheckDirectories(GatewayRun &run) {
    GatewayConfig &config = run.config;
    // Must come before the checks below, so that the last one tests the folder that will be used.
    if (config.DecodeDir.empty()) config.DecodeDir = config.InboundDir;
    // The chain stops at the first missing directory, so one message appears per run. The folder
    // of the mailer type not chosen is not tested.
    return checkdir(run.log, "TempDir", config.TempDir) &&
           checkdir(run.log, "InboundDir", config.InboundDir) &&
           (config.MailerType != MailerKind::Binkley ||
            checkdir(run.log, "OutboundDir", config.OutboundDir)) &&
           (config.MailerType != MailerKind::ArcMail ||
            checkdir(run.log, "NetmailDir", config.NetmailDir)) &&
           checkdir(run.log, "SoupDir", config.SoupDir) &&
           checkdir(run.log, "DecodeDir", config.DecodeDir);
}

void NormaliseExportLimits(GatewayConfig &config) {
    // Zero and values above kMaxExportTo both become kMaxExportTo; 1 stays 1. The loop goes over
    // pointers so that it changes the configuration's own fields.
    for (uint16_t *limit : {&config.ExportMaxTo, &config.ExportMaxXPost})
        if (*limit == 0 || *limit > kMaxExportTo) *limit = static_cast<uint16_t>(kMaxExportTo);
}

void OpenGatewayLog(GatewayRun &run) {
    // A log file that can't be opened does not stop the run; it just gets no header.
    if (run.config.LogFile.empty() || !run.log.Open(run.config.LogFile)) return;
    // A blank line sets this run apart from the earlier ones in the same file.
    if (run.log.HadData()) run.log.WriteFileOnly("\n");
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char header[kMaxLogLine + 1];
    std::snprintf(header, sizeof header, "--- %s  %s %02d-%-3s-%04d %02d:%02d:%02d\n",
                  GatewayProductName().c_str(), kDayNames[local.tm_wday % 7], local.tm_mday,
                  kMonthNames[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec);
    run.log.WriteFileOnly(header);
}

int LockSoupFolder(GatewayRun &run, SoupFolderLock &lock) {
    GatewayCommand command = run.options.command;
    // Other commands go on without the lock. They get kExitDone as well, so the caller asks
    // lock.Held() to tell the two cases apart.
    if (command != GatewayCommand::Import && command != GatewayCommand::Export &&
        command != GatewayCommand::Pack)
        return kExitDone;
    const std::string &soup = run.config.SoupDir;
    switch (lock.Acquire(soup)) {
        case SoupLockResult::Locked:
            return kExitDone;
        case SoupLockResult::Busy:
            std::fflush(stdout);
            logprintf(run.log, "Error: the SOUP folder %s is in use by another run; try again later\n",
                      soup.c_str());
            return kExitLocked;
        case SoupLockResult::Error:
            break;
    }
    // Saved at once, because the flush and the logging below may change errno.
    int error = errno;
    std::fflush(stdout);
    logprintf(run.log, "Error: can't lock the SOUP folder %s: %s\n", soup.c_str(),
              std::strerror(error));
    return kExitFatal;
}

std::string FindGatewayConfig(GatewayRun &run) {
    RunOptions &options = run.options;
    std::string installed = SystemConfigFile("quorvale", "quorvale.cfg");
    std::string path =
        FindConfigFile(options.configFile, options.configGiven, run.programDir, installed, kMaxPath);
    // Messages about the configuration name the installed file when it is
    // the one read.
    if (path == installed) options.configFile = path;
    return path;
}

void RunCommand(GatewayRun &run) {
    switch (run.options.command) {
        // The braces give the hooks a scope of their own: the later case labels could not jump
        // past their construction. The hooks stay alive until ImportSoup returns.
        case GatewayCommand::Import: {
            GatewayListHooks lists(run);
            ImportSoup(run, {&lists});
            break;
        }
        case GatewayCommand::Export:
            ExportSoup(run);
            break;
        case GatewayCommand::Pack:
            PackLists(run);
            break;
        case GatewayCommand::Check:
            if (run.options.verbose) PrintConfigSummary(run);
            logprintf(run.log, "Configuration checked. Nothing more to do.\n");
            break;
        // Not reached from RunSteps, since ParseCommandLine refuses a line without a command.
        case GatewayCommand::None:
            break;
    }
}

namespace {

int RunSteps(GatewayRun &run, int argc, const char *const *argv) {
    // Asked before ParseCommandLine, which would refuse "--help" and "--version" as unknown
    // options. Neither needs a configuration.
    switch (FindInfoRequest(argc, argv)) {
        case InfoRequest::Version:
            PrintVersion("quorvale", GatewayProductName());
            return kExitDone;
        case InfoRequest::Help:
            std::printf("%s - Internet/Fidonet gateway\n\n", GatewayProductName().c_str());
            PrintHelp();
            return kExitDone;
        case InfoRequest::None:
            break;
    }
    std::printf("%s - Internet/Fidonet gateway\n\n", GatewayProductName().c_str());
    // The banner comes first also when both streams go to one file or pipe.
    std::fflush(stdout);
    if (!ParseCommandLine(argc, argv, run.options)) {
        PrintUsage();
        return kExitFatal;
    }
    run.programDir = ProgramDirectory(argc > 0 ? argv[0] : nullptr);
    TakeEnvironmentDefaults(run.config);
    ConfigReader reader{run.config, run.programDir, {}};
    // ListConfig lines load their lists into the run as they are read.
    GatewayCommand command = run.options.command;
    // check /verbose counts each list's members, so it indexes them.
    bool checkOnly = command == GatewayCommand::Check && !run.options.verbose;
    // Pack asks for no reading of users here, a plain check for the warnings, and import, export
    // and check /verbose for the index.
    ListUserReading users = command == GatewayCommand::Pack ? ListUserReading::None
                            : checkOnly                     ? ListUserReading::Warnings
                                                            : ListUserReading::Index;
    const ListLoadOptions listOptions{run.programDir, run.options.test, users};
    // Both captures are references, so run and listOptions must outlive the reader's use of them;
    // both last until this function returns.
    reader.loadList = [&run, &listOptions](const ConfigLine &, std::string_view fileName) {
        return LoadListConfig(run.lists, listOptions, fileName);
    };
    std::string configPath = FindGatewayConfig(run);
    // Lists are loaded during this call, so programDir, the command and the test option must be
    // set by now.
    if (!readconfigfile(reader, configPath)) return kExitConfig;
    std::printf("Configuration file %s\n", configPath.c_str());
    std::fflush(stdout);
    if (!ValidateConfig(run.config, run.options.configFile)) return kExitConfig;
    if (!CheckDirectories(run)) return kExitFatal;
    NormaliseExportLimits(run.config);
    // Comes after the checks, so a run that fails them adds no header to the log file.
    OpenGatewayLog(run);
    SoupFolderLock lock;
    int locked = LockSoupFolder(run, lock);
    // Here kExitDone means "go on", not that the run is over.
    if (locked != kExitDone) return locked;
    // The lists were read before the SOUP folder was held.
    if (lock.Held()) RefreshLists(run.lists, listOptions);
    RunCommand(run);
    // Released only after the command has finished with the folder. The early returns above leave
    // the lock to its destructor.
    lock.Release();
    run.log.Close();
    // With /status, something left for the next run changes the exit code to 75.
    return FinishedRunExitCode(run.options.status, run.leftovers, kExitDone);
}

}  // namespace

int RunGateway(int argc, const char *const *argv) {
    // The run's settings and tables are made once here; when memory is
    // exhausted at start the run cannot begin.
    try {
        // The try block also covers RunSteps, so memory that runs out in the middle of a command
        // ends here too.
        auto run = std::make_unique<GatewayRun>();
        return RunSteps(*run, argc, argv);
    } catch (const std::bad_alloc &) {
        // Flushed first so that earlier output stays ahead of the error. The run and its log are
        // already destroyed at this point, so the message goes straight to stderr.
        std::fflush(stdout);
        std::fputs("Error: not enough memory\n", stderr);
        return kExitFatal;
    }
}

}  // namespace qv
