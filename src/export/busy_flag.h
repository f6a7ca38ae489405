// busy_flag.h - BusyFlag: the outbound's busy-flag convention of
// Binkley-style mailers.  A node whose files are in use has a flag file,
// its base name with ".bsy" (case ignored), beside them; whoever works on
// them holds it.  The export passes over a node whose flag another program
// holds, and holds the node's flag itself while it reads and removes the
// node's files: created exclusively, removed when the owner goes, on every
// path.  A flag this program left when it was killed (its process is gone)
// is taken over, or removed when the node has nothing queued (a mailer
// would take it for a session and leave the node alone).  Nothing here
// prints.

#pragma once

#include <string>

#include "export/directory_names.h"

namespace qv {

enum class BusyResult { Held, Busy, Error };

class BusyFlag {
  public:
    BusyFlag() = default;
    ~BusyFlag() { Release(); }
    BusyFlag(const BusyFlag &) = delete;
    BusyFlag &operator=(const BusyFlag &) = delete;

    // Takes the flag of the node whose files are `dir` + `base` + ".*".
    // Busy (and `holder` names the flag) when another program holds it.
    BusyResult Acquire(const std::string &dir, const DirectoryNames &names,
                       const std::string &base, std::string &holder);
    void Release();
    bool Held() const { return !path_.empty(); }

  private:
    std::string path_;
};

// Removes the flag of the node whose files are `dir` + `base` + ".*" when a
// run of this program left it and was killed.  True when no flag of a live
// holder is left there.
bool RemoveStaleOwnFlag(const std::string &dir, const DirectoryNames &names,
                        const std::string &base);

}  // namespace qv
