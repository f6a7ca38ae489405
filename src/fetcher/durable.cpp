// durable.cpp - fsync by path.

#include "fetcher/durable.h"

#include <fcntl.h>
#include <unistd.h>

namespace qv {

bool SyncToDisk(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace qv
