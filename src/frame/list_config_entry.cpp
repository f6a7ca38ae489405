// list_config_entry.cpp - ListConfig until the mailing-list subsystem
// loads lists: the line is accepted and counted, nothing is read.

#include "frame/list_config_entry.h"

namespace qv {

bool LoadListConfig(ConfigLine &, std::string_view) { return true; }

}  // namespace qv
