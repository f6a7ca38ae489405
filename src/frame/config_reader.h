// config_reader.h - reading the gateway's configuration file and its
// include files into GatewayConfig.
//
// readconfigfile prints "Error: can't read %s" (the resolved path) to
// standard error and returns false when the file cannot be opened or is no
// regular file (a directory, or a device that would never end).  Each line goes to the keyword
// table; problems with single lines are warnings through configwarn ("Warning: %s in line %ld of
// %s"), never logged and never fatal.  Include files nest at most kMaxIncludeDepth deep, and a file
// that is already being read is not read again (an include loop); both are warnings at the Include
// line.

#pragma once

#include <string>
#include <string_view>

#include "common/config_file.h"
#include "common/limits.h"
#include "frame/gateway_config.h"
#include "frame/list_config_entry.h"

namespace qv {

// State of one reading of the configuration: where results go, where names
// without a directory are looked up, and the chain of files being read.
struct ConfigReader {
    GatewayConfig &config;
    std::string programDir;    // ends in a separator; may be empty
    IncludeChain chain;        // the files being read
    bool readIncludes = true;  // false: Include lines are ignored (fuzzing)
    ListConfigLoader loadList = nullptr;  // the ListConfig keyword's list loader; may be empty
};

// One configuration line being applied: what the keyword handlers see.
struct ConfigLine {
    ConfigReader &reader;
    GatewayConfig &config;
    long number;
    const std::string &file;  // resolved path of the file being read

    void Warn(const char *message) const;
};

// Reads and applies one configuration file.  `fileName` without any
// separator is taken from reader.programDir.
bool readconfigfile(ConfigReader &reader, std::string_view fileName);

// Applies one line (already read and without its line end) of `file`.
void ApplyConfigLine(ConfigReader &reader, std::string_view line, long number,
                     const std::string &file);

}  // namespace qv
