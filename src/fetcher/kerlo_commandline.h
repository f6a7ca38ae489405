// kerlo_commandline.h - the fetcher's command words (all, email, news,
// fetch, post) and options (/config=, /list=, /test, /verbose), and its
// usage text.

#pragma once

#include "fetcher/kerlo_config.h"

namespace qv {

// Reads the arguments after the program name into `cfg` (transfer flags,
// options).  False when the usage text must be shown: an unknown argument,
// a malformed /list date or time, or no command word at all.
bool parsecommandline(int argc, const char *const *argv, KerloConfig &cfg);

// Prints the usage text to standard output.
void showusage();

// "--help": the usage text, then the options and files it leaves out.
void showhelp();

}  // namespace qv
