// soup_lock.cpp - the exclusive flock on the SOUP folder.

#include "common/soup_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace qv {

// Locks a descriptor that stays local until flock succeeds, so Busy and Error leave Held() false.
SoupLockResult SoupFolderLock::Acquire(const std::string &folder) {
    // Without this, a repeated Acquire would meet its own flock through the second open and return
    // Busy.
    fd_.reset();
    std::string path = folder.empty() ? std::string(".") : folder;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return SoupLockResult::Error;
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return SoupLockResult::Busy;
        return SoupLockResult::Error;
    }
    fd_ = std::move(fd);
    return SoupLockResult::Locked;
}

}  // namespace qv
