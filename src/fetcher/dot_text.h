// dot_text.h - receiving a dot-terminated text (a POP3 RETR, an NNTP
// ARTICLE) into a SOUP message file as one length-prefixed record: the
// transfer's dot-stuffing is removed and CR LF becomes LF.  The record is
// written at the file's current position; its length word is filled in at
// the end.

#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "fetcher/kerlo_log.h"
#include "fetcher/progress.h"
#include "fetcher/socket.h"

namespace qv {

enum class DotTextResult {
    Stored,    // the record is complete; the file stands after it
    TooLarge,  // the text was larger than a record may be: read to its end, not stored
    Broken,    // receiving failed ("Unable to fetch message" logged)
    WriteFailed,  // the file could not be written (errno tells why)
};

struct DotTextOptions {
    // Size the server announced (the length word until the real one is
    // known, and the base of the percent shown per line); 0: none.
    int64_t announced = 0;
    // Called for each header line as stored (LF-ended, NUL after it; the
    // line may be changed in place), up to the empty line.
    std::function<void(char *line, size_t length)> onHeaderLine;
    // Flush the record to the file at its end, so that a write error shows
    // at once (otherwise it shows at the file's next flush).
    bool flushEach = false;
};

// Receives one text into `file` as a record.  `stored` receives the
// record's length.
DotTextResult receivedottext(Socket &sock, KerloLog &log, FILE *file, Progress &progress,
                             const DotTextOptions &options, int64_t &stored);

}  // namespace qv
