// export_limits.h - the fixed limits of the export: an exported message's
// recipient and newsgroup lists, the attachment list of one flow file or
// netmail, the line limits of the readers and the encoders' line lengths.

#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// Recipient and newsgroup lists of an exported message, attachment list.
inline constexpr size_t kMaxExportTo = 1024;
inline constexpr size_t kMaxExportXPost = 1024;
inline constexpr size_t kMaxAttachments = 2048;

// Lines of the header scan and of the netmail's leading kludges.
inline constexpr size_t kMaxKludgeLine = 255;
// Message date text as read from a packed or stored message.
inline constexpr size_t kMaxExportDate = 20;
// A flow file line: longer lines are kept in the flow file untouched and
// reported (a path this long names no file).
inline constexpr size_t kMaxFlowLine = 4096;
// The quote marker carried onto the continuation of a wrapped line.
inline constexpr size_t kMaxQuotePrefix = 7;
// A wrapped line is never broken at or before this index.
inline constexpr size_t kMinBreakIndex = 32;
// Quote markers: ">" among the first 6 characters, no "<" among the first 7.
inline constexpr size_t kQuoteMarkSpan = 6;
inline constexpr size_t kQuoteGuardSpan = 7;

// Bytes of a file per encoded line: base64 (76 characters), UU (61).
inline constexpr size_t kBase64LineBytes = 57;
inline constexpr size_t kUuLineBytes = 45;

// Sources whose removal waits for the final REPLIES lines (SeparateMSG
// No): at this many the reply files are announced early, so memory stays
// flat however much the outbound holds.
inline constexpr size_t kMaxDeferredActions = 1024;
// Threads that remove sent sources: removals overlap, as freeing the blocks
// of a large file mostly waits for the disk.
inline constexpr size_t kSourceRemovers = 4;

// An attach-announcement packet is far smaller than this (a header, one
// message of one short line): a larger file in TempDir is not one of ours.
inline constexpr size_t kMaxAttachPacketBytes = 4096;

// Distinct CHRS texts whose charset a run remembers.
inline constexpr size_t kMaxChrsNames = 64;

// Bytes read from a packet or netmail file at a time.
inline constexpr size_t kFidoStreamBuffer = 4 * 1024 * 1024;

}  // namespace qv
