// list_config_entry.h - the entry point through which a ListConfig line
// hands its list configuration file to the mailing-list subsystem.

#pragma once

#include <string_view>

#include "frame/config_reader.h"

namespace qv {

// Loads the list configured in `fileName` (resolved like the configuration
// file).  True when the list was loaded and counts towards the maximum.
bool LoadListConfig(ConfigLine &line, std::string_view fileName);

}  // namespace qv
