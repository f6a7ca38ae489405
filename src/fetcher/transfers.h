// transfers.h - the fetcher's four transfers, run in this order by
// kerlomain: post mail (SMTP), post news (NNTP), fetch mail (POP3), fetch
// news (NNTP).  Each returns 1 on success and 0 on failure; a failure has
// already been reported and ends with a "(skipping ...)" line.

#pragma once

#include "fetcher/kerlo_run.h"

namespace qv {

int postemail(KerloRun &run);
int postnews(KerloRun &run);
int fetchemail(KerloRun &run);
int fetchnews(KerloRun &run);

}  // namespace qv
