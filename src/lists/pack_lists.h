// pack_lists.h - PackLists: the `pack` command, which compacts the
// mailing-list user files.  Not available yet in this build: it says so
// with a "! " line and changes nothing.

#pragma once

#include "frame/gateway_run.h"

namespace qv {

void PackLists(GatewayRun &run);

}  // namespace qv
