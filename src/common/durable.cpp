// durable.cpp - fsync by path, by descriptor and of a file's directory.

#include "common/durable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/files.h"
#include "common/unique_fd.h"

namespace qv {

// Pushes written data to the disk through descriptors. The two path functions open the file or its
// directory and rely on SyncDescriptor, which repeats an fsync that a signal interrupted.
bool SyncDescriptor(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool StartWriteback(int fd, off_t offset, off_t length) {
    while (::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

void WritebackWindow::Wrote(int fd, off_t end, bool force) {
    // With a block of 100, a call at 60 does nothing and a call at 130 asks for bytes 0 to 130.
    if (end - from_ < block_ && !force) return;
    StartWriteback(fd, from_, end - from_);  // a refused hint changes nothing
    from_ = end;
}

bool SyncToDisk(const std::string &path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd && SyncDescriptor(fd.get());
}

bool SyncDirectoryOf(const std::string &path) {
    std::string dir = PathBeforeLastSeparator(path);
    // "/name" and "name" both leave an empty directory part; the first character tells the root
    // from the current directory.
    if (dir.empty()) dir = !path.empty() && (path[0] == '/' || path[0] == '\\') ? "/" : ".";
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd && SyncDescriptor(fd.get());
}

}  // namespace qv
