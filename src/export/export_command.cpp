// export_command.cpp - the `export` command.

#include "export/export_command.h"

#include "export/export_run.h"
#include "export/list_mailing.h"

namespace qv {

void ExportSoup(GatewayRun &run) {
    ExportListHooks lists(run.lists, run.log);
    ExportRun(run, lists);
}

}  // namespace qv
