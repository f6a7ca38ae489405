// import_soup.h - ImportSoup: the `import` command.  Reads the AREAS index
// of the SOUP packet in SoupDir, cuts each message file into messages,
// converts each into packed messages of Type 2+ packets in InboundDir
// (first pass, resolution, junk decision, list dispatch, second pass),
// deletes what it processed and renames message files it cannot cut
// (".BAD").
// Console: "Importing from Soup to PKT", "Importing %s" per area, the
// statistics block per file (or once with "/global"), and the error lines
// "Error in line %ld in %s", "Unknown message format in line %ld in %s",
// "Error reading %s", "Error writing packet %s",
// "! Error in message file %s, renamed to %s".  Progress is console only.

#pragma once

#include "frame/gateway_run.h"
#include "frame/import_message.h"
#include "import/import_work.h"

namespace qv {

// The place where the gateway's mailing lists join the import.
struct ImportSeams {
    ImportListHooks *lists = nullptr;  // null: no lists
};

void ImportSoup(GatewayRun &run, const ImportSeams &seams = {});

// Prints the statistics block of `counters` (the list line only when lists
// are configured).
void PrintImportStatistics(GatewayRun &run, const ImportCounters &counters);

}  // namespace qv
