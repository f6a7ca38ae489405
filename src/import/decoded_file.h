// decoded_file.h - DecodedFile: one attachment file being written by the
// import.  The file is written under a temporary name ("%08X.QVD" in the
// same folder, created exclusively, never through an existing file or
// link) and gets its final name only when it is complete and on the disk,
// so that a tosser never reads half of it; the final name is never taken
// from a file that appeared meanwhile.  Once a write fails the file is
// known to be incomplete.  What is written is handed to the disk a piece at
// a time, so the sync at the end waits little.  Prints nothing; the decoder reports.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/durable.h"
#include "common/unique_fd.h"
#include "import/import_limits.h"

namespace qv {

class DecodedFile {
  public:
    enum class CreateResult { Created, Exists, Failed };

    DecodedFile() = default;
    ~DecodedFile();
    DecodedFile(const DecodedFile &) = delete;
    DecodedFile &operator=(const DecodedFile &) = delete;

    // Starts the file that is to be called `path`.  Exists when any file,
    // directory or link of that name is already there.
    CreateResult Create(const std::string &path);
    bool IsOpen() const { return static_cast<bool>(fd_); }
    // Appends bytes; false (and from then on Failed()) when they could not
    // all be written.
    bool Write(const unsigned char *bytes, size_t count);
    bool Failed() const { return failed_; }
    // Completes the file: synced, closed and given its final name.  False
    // when it is incomplete (a write, the sync, the close or the naming
    // failed); it is then still under its temporary name.
    bool Close();
    // Closes and deletes the file.
    void Remove();
    // The final name.
    const std::string &Path() const { return path_; }

  private:
    // Leaves a completed file alone and removes an incomplete one.
    void Forget();

    UniqueFd fd_;
    bool failed_ = false;
    bool named_ = false;  // the final name is given
    std::string path_;
    std::string tempPath_;
    uint64_t written_ = 0;
    WritebackWindow writeback_{kDecodedWritebackBlock};
    uint32_t nextTemp_ = 0;  // where the search for a free temporary name starts
};

}  // namespace qv
