// list_limits.h - the fixed limits of the gateway's own mailing lists:
// the list file's lines and buffers, subject words, reply templates, and
// the warnings one list file may print.

#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// Most lists the ListConfig lines may add: kMaxListConfig (frame_limits.h).

// One line of a member record as read back; the text beyond is passed over
// (the record's lines stay aligned however long a line is).
inline constexpr size_t kMaxListRecordLine = 255;
// Buffers of the list file readers: a member lookup reads a window around
// the record; loading and packing read the file straight through.
inline constexpr size_t kListLookupWindow = 4 * 1024;
inline constexpr size_t kListScanBuffer = 256 * 1024;
// Erroneous lines of one user section that are named one by one; further
// ones are summed up in one warning.
inline constexpr long kMaxListLineWarnings = 20;

// Reply templates: read in pieces of at most 127 characters, a piece grows
// by substitutions up to 255; a template larger than kMaxListTemplateBytes
// is not sent.
inline constexpr size_t kListTemplatePiece = 127;
inline constexpr size_t kMaxListTemplateLine = 255;
inline constexpr int64_t kMaxListTemplateBytes = 256 * 1024;

// Replies that wait for their list files to be synced: at most this many,
// or this many bytes, before they are written.
inline constexpr size_t kMaxWaitingReplies = 1024;
inline constexpr size_t kMaxWaitingReplyBytes = 4 * 1024 * 1024;

// Reply templates an import holds once read, in all.
inline constexpr size_t kMaxHeldTemplateBytes = 1024 * 1024;

// Step of the run's Message-ID counter of administrative replies.
inline constexpr uint32_t kListMessageIdStep = 965373151u;

}  // namespace qv
