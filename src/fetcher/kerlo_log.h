// kerlo_log.h - the fetcher's output routine.  logprintf formats one line of
// at most 199 characters, writes it to standard output and, while the run's
// log file is open, appends it there too.  The format carries its own line
// end; a line cut at the limit keeps it.  Progress redraws ("\r") never go
// through it.

#pragma once

#include <cstdio>
#include <string>

#include "common/unique_fd.h"

namespace qv {

class KerloLog {
  public:
    KerloLog() = default;
    ~KerloLog() { Close(); }
    KerloLog(const KerloLog &) = delete;
    KerloLog &operator=(const KerloLog &) = delete;

    // Opens `path` for appending and writes the run's header line (after an
    // empty line when the file already holds data).  False, and no log,
    // when the file cannot be opened.
    bool Open(const std::string &path);
    void Close();
    bool IsOpen() const { return static_cast<bool>(logf_); }
    void Write(const char *text, size_t len);

  private:
    UniqueFile logf_;
};

[[gnu::format(printf, 2, 3)]] void logprintf(KerloLog &log, const char *format, ...);

// Flushes standard output when it is a terminal, so that a person sees each
// line at once; output into a file or a pipe is written in larger blocks.
void flushconsole();

}  // namespace qv
