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
// Include files nest at most this deep; deeper includes are not read.
inline constexpr int kMaxIncludeDepth = 16;
}  // namespace qv

namespace qv {

// Fetcher socket: line buffer and each receive buffer; one receive stores at
// most one byte less, so a line piece holds at most kSocketLineMax bytes.
inline constexpr size_t kSocketBufferSize = 16384;
inline constexpr int kSocketLineMax = 16383;
// Seconds each wait of a socket may take after construction and Close.
inline constexpr unsigned kSocketDefaultTimeout = 300;
// Line buffer and send buffer of the file-sending socket operations.
inline constexpr size_t kSocketFileLine = 8192;
inline constexpr size_t kSocketSendBuffer = 32768;
inline constexpr int kSocketLingerSeconds = 20;
inline constexpr int kSocketListenBacklog = 10;
// Peer name and address texts of a socket.
inline constexpr size_t kSocketPeerText = 128;
// FETCHONLY addresses of the fetcher.
inline constexpr size_t kMaxFetchOnly = 512;

}  // namespace qv

namespace qv {

// POP3 fetch: seconds allowed for the connection and the greeting, then for
// every later answer; QUIT attempts on the closing path after a failure.
inline constexpr unsigned kPop3ConnectTimeout = 20;
inline constexpr unsigned kPop3Timeout = 90;
inline constexpr int kPop3QuitAttempts = 3;
// The sender address extracted from a From header, terminator included.
inline constexpr size_t kMaxFromEmail = 128;
// Buffer of the message file being written while fetching.
inline constexpr size_t kFetchFileBuffer = 1 << 18;

}  // namespace qv
