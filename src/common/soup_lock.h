// soup_lock.h - SoupFolderLock: the one run at a time between kerlo and
// quorvale.  Both programs take an exclusive flock on the SOUP folder
// itself (the folder opened read-only) for their whole run, so that a fetch
// never appends to AREAS while an import is taking it apart.  No lock file
// is left behind, and the lock of a killed run goes with its process.
// Nothing here prints; the caller reports a busy folder with an "Error: "
// line and ends with kExitLocked.

#pragma once

#include <string>

#include "common/unique_fd.h"

namespace qv {

// Exit code of either program when another run holds the SOUP folder.
inline constexpr int kExitLocked = 3;

enum class SoupLockResult { Locked, Busy, Error };

class SoupFolderLock {
  public:
    // Tries once, without waiting.  On Error, errno tells why (the folder
    // is missing or cannot be opened).
    SoupLockResult Acquire(const std::string &folder);
    bool Held() const { return static_cast<bool>(fd_); }
    // Gives the lock up before the end of the run (the destructor does too).
    void Release() { fd_.reset(); }

  private:
    UniqueFd fd_;
};

}  // namespace qv
