// pack_lists.h - PackLists: the `pack` command.  Each list file is
// rewritten without its deleted member records and without lines that
// belong to no record, and a record cut short at the end of the file is
// completed.  The rewritten file is made as a work file ("list0000.tmp" in
// the list file's folder), synced, and put in the list file's place by one
// rename, so the list file is whole at every instant; on any failure it
// stays as it was and the work file goes.
//
// Prints through logprintf: "No lists are configured; cannot PACK", per
// list "Packing list #%d: %s", "! error opening %s for reading", "! error
// opening %s for writing", "* extended partial user record at end of
// file", with "/verbose" "* removed deleted user record %s" and "* removed
// erroneous line %ld: %s", then "--> removed %lu deleted user records" and
// "    + %lu erroneous lines" or "--> nothing to do"; on failure "! error
// reading %s; it is unchanged", "! error writing %s; %s is unchanged" or
// "! error renaming %s to %s; %s is unchanged".

#pragma once

#include "frame/gateway_run.h"

namespace qv {

void PackLists(GatewayRun &run);

}  // namespace qv
