// password_command.h - the password (or OAuth2 token) of a server taken
// from an operator's command (POPPASSCMD, SMTPPASSCMD, NNTPPASSCMD), such
// as a password manager or a token helper.  The command line is split into
// words (blanks separate them; double or single quotes hold a word with
// blanks) and run with execvp, never through a shell; its standard input
// is /dev/null, its standard error stays the program's.  The first line it
// prints is the secret; it is never shown or logged.

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fetcher/kerlo_log.h"

namespace qv {

// The words of a command line; false when a quote is not closed, there is
// no word, or more than kMaxPassCommandWords.
bool splitcommandwords(std::string_view command, std::vector<std::string> &words);

// Runs `command` for at most `seconds` seconds.  True with the first line
// of its output (line end removed) in `secret`; false with the reason in
// `error` (not run, failed, timed out, or printed no line).  A command
// still running at the time limit is killed.
bool runpasswordcommand(const std::string &command, int seconds, std::string &secret,
                        std::string &error);

// The password of a server: its command's output when `command` is set,
// else `configured`.  False after logging "! <protocol> password command
// <reason>".
bool serverpassword(KerloLog &log, const char *protocol, const std::string &command,
                    const std::string &configured, std::string &password);

// Overwrites a secret in memory before it is freed.
void wipesecret(std::string &secret);

}  // namespace qv
