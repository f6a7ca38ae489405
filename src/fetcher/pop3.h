// pop3.h - the POP3 fetch: fetchemail (declared in transfers.h) and its
// answer reader and sender extraction.

#pragma once

#include <string>
#include <string_view>

#include "fetcher/dialogue.h"
#include "fetcher/kerlo_config.h"
#include "fetcher/kerlo_log.h"
#include "fetcher/socket.h"

namespace qv {

enum { POP_OK = 0, POP_ERR = 1 };

// Reads one answer line into sock.szOutBuf and classifies it: POP_OK for
// "+OK...", POP_ERR for "-ERR..." (logged with the server's text), -1 for
// anything else, a time-out or a failed receive (each logged).
int getpopanswer(Socket &sock, KerloLog &log);

// After the greeting (`greeting`, the server's first line): STLS when
// POPTLS is STARTTLS, then the login of `cfg` with `password`: APOP when
// POPAPOP is Yes, AUTH XOAUTH2 when POPAUTHMECH says so, else USER and
// PASS.  Nothing secret is ever logged.
LoginResult pop3login(Socket &sock, KerloLog &log, const KerloConfig &cfg,
                      const std::string &greeting, const std::string &password);

// True for the characters that end an address in a header: NUL, TAB, LF,
// CR, space, "(", ")", "<" and ">".
bool isdelimiter(char c);

// The address around the first at sign of `text` (between the delimiters
// before and after it), at most `max` - 1 characters; "unknown" when the
// text holds no at sign.
std::string processemail(std::string_view text, size_t max);

}  // namespace qv
