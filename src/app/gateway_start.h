// gateway_start.h - one run of the gateway from the command line to the
// exit code, and its steps: environment defaults, validation of the
// configuration, the directory test, the export limits and the log file.
//
// Exit codes: 0 the command ran; 1 the configuration file cannot be read
// or a required setting is missing; 3 (kExitLocked) another run holds the
// SOUP folder; 75 (with "/status") the command ran and left something for
// the next run; 255 usage text shown, out of memory at start, or a
// configured directory missing.  "--help" and "--version" end with 0.

#pragma once

#include <string>

#include "common/soup_lock.h"
#include "frame/gateway_run.h"

namespace qv {

inline constexpr int kExitDone = 0;
inline constexpr int kExitConfig = 1;
inline constexpr int kExitFatal = 255;

// The whole run (what main() does).
int RunGateway(int argc, const char *const *argv);

// TimeZone from TZ and TempDir from TEMP, before the configuration is read.
void TakeEnvironmentDefaults(GatewayConfig &config);

// The four configuration errors, in their order.  Prints the first one
// (with `configFile`) to standard error and returns false.
bool ValidateConfig(const GatewayConfig &config, const std::string &configFile);

// checkdir: the path up to its last separator must exist; otherwise prints
// "FATAL ERROR: subdirectory %s (%s) does not exist" through logprintf
// and returns false (the run then ends with 255).
bool checkdir(GatewayLog &log, const char *keyword, const std::string &dir);
// DecodeDir defaults to InboundDir, then every configured directory is tested.
bool CheckDirectories(GatewayRun &run);

// ExportMaxTo and ExportMaxXPost: 0 or above 1024 becomes 1024.
void NormaliseExportLimits(GatewayConfig &config);

// Opens LogFile when set and writes the header line (after an empty line
// when the file already holds data).  A log that cannot be opened is
// silently not used.
void OpenGatewayLog(GatewayRun &run);

// Import, export and pack hold the lock on the SOUP folder for the whole
// command, so that neither kerlo nor a second gateway run changes it
// meanwhile.  kExitDone when the lock is held (or the command needs none);
// otherwise prints an "Error: " line and returns kExitLocked (another run
// holds it) or kExitFatal (the folder cannot be locked).
int LockSoupFolder(GatewayRun &run, SoupFolderLock &lock);

// The configuration file to read (the "/config=" file, the one beside the
// program, or the installed one).  The run names it on standard output
// once it is read.
std::string FindGatewayConfig(GatewayRun &run);

// Runs the command of the run.
void RunCommand(GatewayRun &run);

}  // namespace qv
