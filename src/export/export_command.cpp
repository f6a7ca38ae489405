// export_command.cpp - the `export` command.

#include "export/export_command.h"

#include "export/export_run.h"
#include "export/list_mailing.h"

namespace qv {

void ExportSoup(GatewayRun &run) {
    // LIST MAILING SEAM: the gateway's own lists join here once the list
    // model is in place; until then no area is a list's area.
    ExportListHooks lists;
    ExportRun(run, lists);
}

}  // namespace qv
