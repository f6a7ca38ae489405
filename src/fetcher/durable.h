// durable.h - making written files durable before a server is told to
// forget what they hold.

#pragma once

#include <string>

namespace qv {

// Flushes the data of the file (or directory) at `path` to the disk.
bool SyncToDisk(const std::string &path);

}  // namespace qv
