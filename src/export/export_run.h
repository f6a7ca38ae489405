// export_run.h - ExportRun: the `export` command.  Collects the Fidonet
// mail waiting for the gateway and its Routes (in the outbound, the
// netmail directory or the "/pkt=" directory) and writes it as Internet
// mail and news into the SOUP reply files for the fetcher.
//
// Prints "Exporting from %s to Soup", the lines of the parts it runs, and
// the statistics "-> %ld messages exported" with the mail, news (and list)
// counts, or "No outbound messages found. Nothing to do.".

#pragma once

#include "export/list_mailing.h"
#include "frame/gateway_run.h"

namespace qv {

void ExportRun(GatewayRun &run, ExportListHooks &lists);

}  // namespace qv
