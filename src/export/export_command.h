// export_command.h - ExportSoup: the `export` command as the program's
// dispatch calls it (ExportRun with the gateway's mailing lists).

#pragma once

#include "frame/gateway_run.h"

namespace qv {

void ExportSoup(GatewayRun &run);

}  // namespace qv
