// reply_poster.h - the walk through REPLIES that both posters share: each
// index line is checked, the lines of the poster's own kind are posted
// message by message over one connection (opened at the first such line),
// each message file is deleted or rewritten with what stays queued, and
// the REPLIES decision (killreplies) is updated.  The protocol side is a
// ReplyTransport (SMTP or NNTP).

#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/soup_index.h"
#include "fetcher/kerlo_run.h"

namespace qv {

// What became of one message.
enum class PostResult {
    Handled,  // accepted, or refused for good: it goes with its file
    Kept,     // refused for now: it stays queued for the next run
    Bad,      // no sender or recipient: it stays, reported
    Broken,   // the dialogue failed: the run ends on the closing path
    Stopped,  // the server will take nothing: the run ends at once
};

class MessageSource;

class ReplyTransport {
  public:
    virtual ~ReplyTransport() = default;
    // Connects and greets; false (reported) takes the failure path.
    virtual bool Connect() = 0;
    // Posts one message of the message file at `path`.
    virtual PostResult Post(const MessageSource &message, const char *path) = 0;
    // Signs off after the last line; false (reported) takes the failure path.
    virtual bool SignOff() = 0;
    // The closing path's QUIT.
    virtual void Quit() = 0;
    virtual void Close() = 0;
};

// The texts and choices that differ between the mail and the news poster.
struct PosterKind {
    const char *word;           // "mail" or "news": the REPLIES kind posted
    const char *otherWord;      // the kind the other poster posts
    bool otherSelected;         // the other poster runs in this run
    const char *otherFound;     // logged for the other kind when it does not run
    bool reportUnknownAlways;   // unknown kinds reported even when the other runs
    const char *noReplies;      // verbose, when REPLIES is missing
    const char *nothingPosted;  // verbose, when no connection was needed
    const char *skipping;       // the failure path's last line
};

struct RefusalFacts;

// Writes the notice of a refusal for good into the SOUP folder, addressed
// to the message's author, and logs "* Refusal returned to <author>".
// Handled once it is safely there; when it cannot be written (reported as
// "! Cannot write the refusal notice: <reason>") the message stays queued
// (Kept), unless it reached some recipients (`delivered`): sending it
// again would repeat it to them.
PostResult returntoauthor(KerloRun &run, const RefusalFacts &facts, const MessageSource &message,
                          const std::string &author, bool delivered);

// Posts the poster's lines of REPLIES.  1 on success, 0 on failure.
int postreplies(KerloRun &run, const PosterKind &kind, ReplyTransport &transport);

}  // namespace qv
