// files.cpp - existence tests and the program's directory.

#include "common/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "common/config_values.h"

namespace qv {

// Answers questions about paths: whether a name exists, which directory it lies in, and where the
// program itself is. The tests work on the state at the moment of the call and hold nothing open.
bool exist(const std::string &path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool NameTaken(const std::string &path) {
    struct stat st;
    // lstat looks at a link itself, where stat would follow it and report a dangling one as
    // missing.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

std::string PathBeforeLastSeparator(std::string_view path) {
    size_t sep = LastPathSeparator(path);
    return sep == path.npos ? std::string() : std::string(path.substr(0, sep));
}

bool DirectoryOfPathExists(std::string_view path, std::string &tested) {
    tested = PathBeforeLastSeparator(path);
    // "/name": the directory part is the root itself.
    if (tested.empty() && !path.empty() && IsPathSeparator(path[0])) return true;
    struct stat st;
    return !tested.empty() && ::stat(tested.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ProgramDirectory(const char *argv0) {
    char buf[PATH_MAX];
    // readlink adds no terminating NUL, so the string is built from the returned length.
    ssize_t got = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string path = got > 0 ? std::string(buf, static_cast<size_t>(got))
                               : std::string(argv0 != nullptr ? argv0 : "");
    size_t sep = LastPathSeparator(path);
    // The separator is kept because PathInProgramDir joins directory and name without adding one.
    return sep == path.npos ? std::string() : path.substr(0, sep + 1);
}

}  // namespace qv
