// nntp.h - the NNTP transfers: fetchnews and postnews (declared in
// transfers.h) share this answer reader.

#pragma once

#include "fetcher/kerlo_log.h"
#include "fetcher/socket.h"

namespace qv {

// Reads one answer line into sock.szOutBuf.  0 for a first character 1, 2
// or 3; 1 for any other line, logged as "NNTP host returned error: %s"
// unless `quiet`; -1 for a time-out or a failed receive (logged).  `code`
// receives the three-digit code (0 when the line holds none).
int getnntpanswer(Socket &sock, KerloLog &log, int quiet, int *code = nullptr);

}  // namespace qv
