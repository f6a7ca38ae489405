// durable.h - making written files durable before the mail they carry is
// removed from where it came from (a server, a SOUP file, an outbound).
// Used by both programs.  Nothing here prints; each routine returns false
// with errno set when the data may not be on the disk.

#pragma once

#include <string>

namespace qv {

// Flushes the data of the file (or directory) at `path` to the disk.
bool SyncToDisk(const std::string &path);

// Flushes the data of an open descriptor to the disk.
bool SyncDescriptor(int fd);

// Flushes the directory that holds `path` (its entries: a new, renamed or
// removed name); "." when the path has no separator.
bool SyncDirectoryOf(const std::string &path);

}  // namespace qv
