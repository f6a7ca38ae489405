// command_line.h - the gateway's command line and its usage text.
// ParseCommandLine prints nothing; the caller shows the usage text (on
// standard output) when it returns false.

#pragma once

#include "frame/gateway_run.h"

namespace qv {

// Reads the words after the program name into `options`.  False when a
// word is neither a command nor an option, when no command was given, or
// when a packet directory was given with a command other than export.
bool ParseCommandLine(int argc, const char *const *argv, RunOptions &options);

// The usage text, line by line, on standard output.
void PrintUsage();

// "--help": the usage text, then the options and files it leaves out.
void PrintHelp();

}  // namespace qv
