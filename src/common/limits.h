// limits.h - the fixed limits that both programs share: text fields,
// paths, a console/log line, SOUP message lengths, include depth.  Each
// subsystem keeps its own limits in its own header (ftn_limits.h,
// frame_limits.h, import_limits.h, export_limits.h).  Texts longer than
// their limit are cut without warning where they are stored.

#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// Text fields: names, addresses, subjects, area names.
inline constexpr size_t kMaxText = 127;
// Paths and directories, separator included.
inline constexpr size_t kMaxPath = 79;
// Passwords and short texts (NoSpamText, Origin, route passwords).
inline constexpr size_t kMaxShortText = 63;
// One formatted console/log line of logprintf.
inline constexpr size_t kMaxLogLine = 199;
// One read of a line by the fetcher's readers.
inline constexpr size_t kMaxFetcherLine = 255;
// Longest value a SOUP message length may take (a signed 32-bit length).
inline constexpr long long kMaxSoupMessageLength = 0x7FFFFFFFLL;
// Read-ahead of the gateway's cutter over a SOUP message file.
inline constexpr size_t kSoupCursorBuffer = 64 * 1024;
// Include files nest at most this deep; deeper includes are not read.
inline constexpr int kMaxIncludeDepth = 16;
// Descriptors a BackgroundSyncer holds at most; handing over one more waits
// until the oldest is synced.
inline constexpr size_t kMaxSyncsQueued = 16;
}  // namespace qv
