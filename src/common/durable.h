// durable.h - making written files durable before the mail they carry is
// removed from where it came from (a server, a SOUP file, an outbound).
// Used by both programs.  Nothing here prints; each routine returns false
// with errno set when the data may not be on the disk.

#pragma once

#include <sys/types.h>

#include <string>

namespace qv {

// Flushes the data of the file (or directory) at `path` to the disk.
bool SyncToDisk(const std::string &path);

// Flushes the data of an open descriptor to the disk.
bool SyncDescriptor(int fd);

// Asks the kernel to start writing `length` bytes from `offset` of an open
// file to the disk now, without waiting.  A writer that calls it after each
// large block lets the disk work while it goes on; the SyncDescriptor at
// the end then waits only for what is still in flight.  It promises
// nothing about durability: false only tells that the hint was refused.
bool StartWriteback(int fd, off_t offset, off_t length);

// The part of a file being written that the disk was not yet asked to
// start on: once `block` bytes were written since the last ask (or at once
// when forced), Wrote() asks for them with StartWriteback.
class WritebackWindow {
  public:
    explicit WritebackWindow(off_t block) : block_(block) {}
    // `end`: the bytes written to the file so far.
    void Wrote(int fd, off_t end, bool force = false);
    // A new file starts.
    void Reset() { from_ = 0; }

  private:
    off_t block_;
    off_t from_ = 0;
};

// Flushes the directory that holds `path` (its entries: a new, renamed or
// removed name); "." when the path has no separator.
bool SyncDirectoryOf(const std::string &path);

}  // namespace qv
