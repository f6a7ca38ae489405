// config_summary.h - "quorvale check /verbose": one screen that says what
// the configuration means for the node: the gateway's address, the Fidonet
// side it exports from, the folders, the tables with their entry counts and
// the gateway's own mailing lists with their member counts.  Passwords are
// never shown.

#pragma once

#include "frame/gateway_run.h"

namespace qv {

// Prints the summary through logprintf, one "+ " line per item.
void PrintConfigSummary(GatewayRun &run);

}  // namespace qv
