// export_command.h - ExportSoup: the `export` command.  Not available yet
// in this build: it says so with a "! " line and changes nothing.

#pragma once

#include "frame/gateway_run.h"

namespace qv {

void ExportSoup(GatewayRun &run);

}  // namespace qv
