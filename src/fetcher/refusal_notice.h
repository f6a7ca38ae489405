// refusal_notice.h - a mail or article that a server refused for good,
// returned to its author (BOUNCES Yes): a short notice written into the
// SOUP folder as mail to the original sender (the From of the refused
// message), listed in AREAS as "Email", so that the next import delivers
// it as netmail to the Fidonet author.  It holds the server's full answer,
// the refused recipients (or newsgroups) and the original header (without
// its Bcc lines: the members of a mailing list are never shown).  The
// notice is created exclusively and synced, with AREAS and the folder,
// before the refused message may be dropped.  Nothing here prints.

#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "fetcher/message_text.h"

namespace qv {

// One refusal: what was refused (a recipient, or empty for the whole
// message) and the server's answer, line by line as received.
struct Refusal {
    std::string recipient;
    std::vector<std::string> answer;
};

struct RefusalFacts {
    const char *what;            // "mail" or "article"
    std::string server;          // "SMTP server mail.example.net"
    std::vector<std::string> refused;  // recipients or newsgroups not reached
    size_t hiddenRefused = 0;    // Bcc recipients not reached (never named)
    std::vector<Refusal> answers;
};

// The original sender: the whole From header of the message (continuation
// lines joined), or empty when it has none.
std::string originalsender(const MessageSource &message);

// The notice as a message with LF line ends.  `hostname` names the sending
// system ("MAILER-DAEMON@<hostname>"); `now` dates it; `serial`, counted by
// the run, keeps the Message-IDs of its notices apart within one second.
std::string composenotice(const RefusalFacts &facts, const MessageSource &message,
                          const std::string &hostname, std::time_t now, unsigned serial);

// Writes `text` as one length-prefixed mail into a new message file of
// `soupdir`, synced and listed in AREAS (both synced, and the folder).
// False with errno set when it is not safely there; a file not listed is
// removed again.  `path` receives the file's name.
bool writenotice(const std::string &soupdir, const std::string &text, std::string &path);

}  // namespace qv
