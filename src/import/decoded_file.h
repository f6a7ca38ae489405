// decoded_file.h - DecodedFile: one attachment file being written by the
// import.  The file is always created new (never through an existing file
// or link); once a write fails the file is known to be incomplete.
// Prints nothing; the decoder reports.

#pragma once

#include <cstddef>
#include <string>

#include "common/unique_fd.h"

namespace qv {

class DecodedFile {
  public:
    enum class CreateResult { Created, Exists, Failed };

    DecodedFile() = default;
    ~DecodedFile();
    DecodedFile(const DecodedFile &) = delete;
    DecodedFile &operator=(const DecodedFile &) = delete;

    // Creates `path` exclusively.  Exists when any file, directory or link
    // of that name is already there.
    CreateResult Create(const std::string &path);
    bool IsOpen() const { return static_cast<bool>(fd_); }
    // Appends bytes; false (and from then on Failed()) when they could not
    // all be written.
    bool Write(const unsigned char *bytes, size_t count);
    bool Failed() const { return failed_; }
    // Closes the file; false when it is incomplete (a write or the close failed).
    bool Close();
    // Closes and deletes the file.
    void Remove();
    const std::string &Path() const { return path_; }

  private:
    UniqueFd fd_;
    bool failed_ = false;
    std::string path_;
};

}  // namespace qv
