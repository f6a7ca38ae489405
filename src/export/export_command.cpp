// export_command.cpp - the `export` command.

#include "export/export_command.h"

namespace qv {

void ExportSoup(GatewayRun &run) {
    logprintf(run.log, "! The export command is not available yet in this build.\n");
}

}  // namespace qv
