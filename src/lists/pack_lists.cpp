// pack_lists.cpp - the `pack` command.

#include "lists/pack_lists.h"

namespace qv {

void PackLists(GatewayRun &run) {
    logprintf(run.log, "! The pack command is not available yet in this build.\n");
}

}  // namespace qv
