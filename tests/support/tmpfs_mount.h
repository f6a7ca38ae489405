// tmpfs_mount.h - a small tmpfs mounted on a folder of the test, so that
// writes run out of space (ENOSPC) for real.  Needs the right to mount
// (root here); unmounted when the object goes away.

#pragma once

#include <string>

namespace qvtest {

class TmpfsMount {
  public:
    // Mounts a tmpfs of `bytes` (rounded up to whole pages) on `folder`,
    // which must exist.
    TmpfsMount(const std::string &folder, size_t bytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    // Empty when mounted; else why not.
    const std::string &Error() const { return error_; }

  private:
    std::string folder_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace qvtest
