// transfers_unavailable.cpp - the SMTP and NNTP transfers of this build:
// they say that they are not available.  A poster that does not run leaves
// REPLIES unhandled, so REPLIES is kept for a later run.

#include "fetcher/transfers.h"

namespace qv {

int postemail(KerloRun &run) {
    logprintf(run.log, "Posting email by SMTP is not available yet\n");
    logprintf(run.log, "(skipping email post)\n");
    run.killreplies = 0;
    return 0;
}

int postnews(KerloRun &run) {
    logprintf(run.log, "Posting news by NNTP is not available yet\n");
    logprintf(run.log, "(skipping news post)\n");
    run.killreplies = 0;
    return 0;
}

int fetchnews(KerloRun &run) {
    logprintf(run.log, "Fetching news by NNTP is not available yet\n");
    logprintf(run.log, "(skipping news fetch)\n");
    return 0;
}

}  // namespace qv
