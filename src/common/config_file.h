// config_file.h - opening configuration files and guarding include chains,
// shared by both programs' configuration readers.  Nothing here prints:
// each program reports with its own messages.

#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qv {

// Identity of an open file (device and inode), so that a file reached by
// another name is still recognised.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId &) const = default;
};

// Opens `path` for reading.  nullptr when it cannot be opened or is no
// regular file: a directory cannot be read, and a device or pipe might
// never end.  `id` receives the file's identity.
std::FILE *OpenConfigFile(const std::string &path, FileId &id);

// The files being read, the main file first.  A reader enters each file it
// opens and leaves it at its end; before following an include it asks
// whether that file is already open (a loop) and how deep it would nest.
class IncludeChain {
  public:
    void Enter(const FileId &id) { open_.push_back(id); }
    void Leave() { open_.pop_back(); }
    // Number of include files open below the main file.
    size_t IncludeDepth() const { return open_.empty() ? 0 : open_.size() - 1; }
    // True when `path` names a file that is being read now.
    bool IsOpen(const std::string &path) const;

  private:
    std::vector<FileId> open_;
};

}  // namespace qv
