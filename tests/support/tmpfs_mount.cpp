// tmpfs_mount.cpp - mount and unmount of a small tmpfs.

#include "support/tmpfs_mount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace qvtest {

// Mounts a size-limited tmpfs for the object's lifetime; mounted_ is set only on success, so the
// destructor leaves the folder alone after a failure.
TmpfsMount::TmpfsMount(const std::string &folder, size_t bytes) : folder_(folder) {
    std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        error_ = "cannot mount a tmpfs on " + folder + ": " + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

TmpfsMount::~TmpfsMount() {
    // MNT_DETACH takes the mount out of the tree even while files on it are open.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace qvtest
