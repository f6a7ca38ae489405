// files.h - file system tests shared by both programs: existence, the
// directory test behind each program's `checkdir`, and the program's own
// directory.  Nothing here prints.

#pragma once

#include <string>
#include <string_view>

namespace qv {

// True when a file or directory of that name exists.
bool exist(const std::string &path);

// True when anything has that name, a dangling link included: the test of
// a name that is about to be created.
bool NameTaken(const std::string &path);

// The part of `path` before its last "\" or "/" (empty when there is none).
std::string PathBeforeLastSeparator(std::string_view path);

// The directory test of `checkdir`: true when the path up to (not including)
// its last separator exists as a directory.  `tested` receives that part, for the message.
// A path without any separator (also an empty one) tests the empty name,
// which does not exist.
bool DirectoryOfPathExists(std::string_view path, std::string &tested);

// Directory of the running program file, ending in a separator: from
// /proc/self/exe, or else from `argv0`; empty when neither has a directory.
std::string ProgramDirectory(const char *argv0);

}  // namespace qv
