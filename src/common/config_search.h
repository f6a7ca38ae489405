// config_search.h - which configuration file a run reads: the one named
// with "/config=" as given; otherwise the default name beside the program,
// and when no such file exists there, the installed one in the system
// configuration folder (for example /etc/quorvale/quorvale.cfg).

#pragma once

#include <string>
#include <string_view>

namespace qv {

// `name` is the configuration file name of the run and `given` tells
// whether the command line named it; a name without a folder stands for
// the file of that name in `programDir`.  `systemFile` is the installed
// file (empty: none is searched).  Returns the path to read: the given
// file; else the file beside the program when it exists or when
// `systemFile` does not; else `systemFile`.  Every result is cut to
// `limit` characters.
std::string FindConfigFile(std::string_view name, bool given, std::string_view programDir,
                           std::string_view systemFile, size_t limit);

// The installed configuration file of a program: the system configuration
// folder fixed at build time, then "/<program>/<fileName>".
std::string SystemConfigFile(std::string_view program, std::string_view fileName);

}  // namespace qv
