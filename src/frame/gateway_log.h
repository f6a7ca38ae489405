// gateway_log.h - the gateway's one output routine.  logprintf formats one
// line (at most 199 characters), writes it to standard error and, while the
// run's log file is open, appends the same text to it.  The format carries
// its own line end, which a line cut at the limit keeps.  Control
// characters within the line (from names and subjects of strangers'
// messages) are shown as "?"; console-only "\r" goes through stderr
// directly.

#pragma once

#include <cstdio>
#include <string>

#include "common/unique_fd.h"

namespace qv {

class GatewayLog {
  public:
    GatewayLog() = default;
    ~GatewayLog() { Close(); }
    GatewayLog(const GatewayLog &) = delete;
    GatewayLog &operator=(const GatewayLog &) = delete;

    // Opens `path` for appending; false (and no log) when it cannot be opened.
    bool Open(const std::string &path);
    void Close();
    bool IsOpen() const { return static_cast<bool>(file_); }
    // True when the open file held data before this run (checked at Open).
    bool HadData() const { return hadData_; }
    // Writes text to the log file only (no console), when open.
    void WriteFileOnly(const char *text);

  private:
    UniqueFile file_;
    bool hadData_ = false;
};

[[gnu::format(printf, 2, 3)]] void logprintf(GatewayLog &log, const char *format, ...);

}  // namespace qv
