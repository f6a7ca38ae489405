// busy_flag.cpp - taking and giving back a node's busy flag.

#include "export/busy_flag.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/unique_fd.h"

namespace qv {

namespace {

constexpr const char *kFlagTag = "quorvale ";

// True for a flag that a run of this program wrote and whose process is
// gone (it was killed): "quorvale <pid>".
bool StaleOwnFlag(const std::string &path) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return false;
    char text[64] = {};
    ssize_t n = read(fd.get(), text, sizeof text - 1);
    if (n <= 0) return false;
    std::string_view content(text, static_cast<size_t>(n));
    if (!content.starts_with(kFlagTag)) return false;
    long pid = std::strtol(text + std::string_view(kFlagTag).size(), nullptr, 10);
    return pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

bool RemoveStaleOwnFlag(const std::string &dir, const DirectoryNames &names,
                        const std::string &base) {
    std::string existing = names.Find(base + ".BSY");
    if (existing.empty()) return true;
    std::string flag = dir + existing;
    if (!StaleOwnFlag(flag)) return false;
    unlink(flag.c_str());
    return true;
}

BusyResult BusyFlag::Acquire(const std::string &dir, const DirectoryNames &names,
                             const std::string &base, std::string &holder) {
    Release();
    if (!RemoveStaleOwnFlag(dir, names, base)) {
        holder = dir + names.Find(base + ".BSY");
        return BusyResult::Busy;
    }
    // The flag appears under its name with our process number already in
    // it (written under a name of this process, then linked): a run killed
    // in between never leaves an empty flag that no later run could tell
    // from another program's.
    std::string path = dir + base + ".bsy";
    std::string temp = path + "." + std::to_string(static_cast<long>(getpid()));
    UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) {
        holder = temp;
        return BusyResult::Error;
    }
    char text[64];
    int n = std::snprintf(text, sizeof text, "%s%ld\n", kFlagTag, static_cast<long>(getpid()));
    ssize_t written = write(fd.get(), text, static_cast<size_t>(n));
    (void)written;
    fd.Close();
    int linked = link(temp.c_str(), path.c_str());
    int error = errno;
    unlink(temp.c_str());
    if (linked != 0) {
        holder = path;
        return error == EEXIST ? BusyResult::Busy : BusyResult::Error;
    }
    path_ = path;
    return BusyResult::Held;
}

void BusyFlag::Release() {
    if (path_.empty()) return;
    unlink(path_.c_str());
    path_.clear();
}

}  // namespace qv
