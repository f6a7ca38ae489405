// syscall_trace.h - runs a program under strace and tells, by file path,
// when it last wrote and synced each file, when it renamed one, and when
// it sent a given text over the network: enough to check that mail is on
// the disk before anything that depends on it happens.

#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace qvtest {

class SyscallTrace {
  public:
    // Runs `program` with `args` in `cwd` under strace (the leak checker,
    // which cannot work under ptrace, is turned off).  Empty when strace is
    // missing or the trace cannot be read; else the program's result.
    RunResult Run(const std::string &program, const std::vector<std::string> &args,
                  const std::string &cwd, std::string &error);

    // Positions in the order of the calls; -1 when there was none.
    long LastSync(const std::string &path) const;
    long LastWrite(const std::string &path) const;
    long FirstWrite(const std::string &path) const;
    // The first send whose data holds `text` (as strace shows it: "\r\n"
    // written as backslash sequences).
    long FirstSend(const std::string &text) const;
    // The rename that made `to`, and the path it renamed.
    long RenameTo(const std::string &to, std::string &from) const;
    // The first sync of `path` after position `after`.
    long SyncAfter(const std::string &path, long after) const;

  private:
    struct Event {
        std::string kind, path;  // "sync", "write", "send" (path: data), "rename"
        std::string from;
    };
    std::vector<Event> events_;
};

}  // namespace qvtest
