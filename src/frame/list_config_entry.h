// list_config_entry.h - the way from a ListConfig line to the mailing-list
// subsystem.  The settings lie below the lists, so the keyword cannot call
// the list loader itself: the program's start installs it in the
// ConfigReader before the configuration is read.  Without a loader (a
// reading that runs no lists) a ListConfig line counts and loads nothing.

#pragma once

#include <functional>
#include <string_view>

namespace qv {

struct ConfigLine;

// Loads the list configuration file `fileName` of a ListConfig line
// (resolved like the configuration file), warning through the line's file
// and number.  True when the list was added and counts towards the maximum.
using ListConfigLoader = std::function<bool(const ConfigLine &line, std::string_view fileName)>;

}  // namespace qv
