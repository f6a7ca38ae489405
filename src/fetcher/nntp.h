// nntp.h - the NNTP transfers: fetchnews and postnews (declared in
// transfers.h) share this answer reader.

#pragma once

#include <string>

#include "fetcher/dialogue.h"
#include "fetcher/kerlo_config.h"
#include "fetcher/kerlo_log.h"
#include "fetcher/socket.h"

namespace qv {

// Reads one answer line into sock.szOutBuf.  0 for a first character 1, 2
// or 3; 1 for any other line, logged as "NNTP host returned error: %s"
// unless `quiet`; -1 for a time-out or a failed receive (logged).  `code`
// receives the three-digit code (0 when the line holds none).
int getnntpanswer(Socket &sock, KerloLog &log, int quiet, int *code = nullptr);

// The answer a server gives to a command it takes only after a login.
inline constexpr int kNntpAuthRequired = 480;
// The answer to an article the server will not take.
inline constexpr int kNntpPostingFailed = 441;

// What a news transfer needs to log in: the settings and the password (or
// empty when NNTPUSER is not set).
struct NntpLogin {
    const KerloConfig &cfg;
    const std::string &password;
};

// After the greeting: STARTTLS when NNTPTLS is STARTTLS, then AUTHINFO
// USER/PASS when NNTPUSER is set.
LoginResult nntplogin(Socket &sock, KerloLog &log, const NntpLogin &login);

// Sends `command` (a whole line with its CR LF) and reads the answer as
// getnntpanswer does; when the server answers 480 and NNTPUSER is set, it
// logs in and sends the command once more.
int nntpcommand(Socket &sock, KerloLog &log, const NntpLogin &login, const std::string &command,
                int quiet, int *code = nullptr);

}  // namespace qv
