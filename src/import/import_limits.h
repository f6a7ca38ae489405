// import_limits.h - the fixed limits of the import: AREAS lines, message
// lines and the read-ahead, quote recognition, the widths and reserves of
// the text pass, and attachment decoding.

#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// One read of an AREAS line by the gateway's import.
inline constexpr size_t kMaxAreasLine = 254;
// Longest file name (without folder) the import reads or writes.
inline constexpr size_t kMaxFileName = 255;
// Import: one unfolded message line (longer header lines are cut, longer
// body lines are handed on in pieces) and the read-ahead of a message file.
inline constexpr size_t kMaxMessageLine = 32767;
inline constexpr size_t kMessageReadBuffer = 64 * 1024;
// Bytes of message header lines the line reader keeps for the next pass
// over the same message (the lines after them are read again).
inline constexpr size_t kMaxRememberedHeader = 64 * 1024;
// Quote recognition: text collected before a QuoteMask, and the text that
// may follow a quote introduction before its quoted line.
inline constexpr size_t kMaxQuoteIntro = 255;
inline constexpr size_t kMaxQuotePending = 72;
// Import text: body lines are broken at 255 characters, kludge lines made
// from header lines at 78 (first piece) and 76 (further pieces); a break
// is sought back to position 32.  ImportLimit is lowered by 512 for the
// packed message's header and kludges; a part is closed when the next line
// would bring it within 256 bytes of that limit.
inline constexpr size_t kImportBodyWidth = 255;
inline constexpr size_t kKludgeFirstWidth = 78;
inline constexpr size_t kKludgeNextWidth = 76;
inline constexpr size_t kBreakSearchFrom = 32;
inline constexpr uint32_t kImportLimitReserve = 512;
inline constexpr uint32_t kSplitReserve = 256;
// Attachment decoding on import: a MIME boundary and a charset parameter,
// an attachment name (name parameter or UU "begin" line), the extension kept
// for a "*" name, the attachment subject (file names, fewer than 72
// characters), and the decode buffer with the part of it that collects
// decoded bytes, written out once it holds more than the flush mark.
inline constexpr size_t kMaxBoundary = 128;
inline constexpr size_t kMaxMimeCharset = 128;
inline constexpr size_t kMaxAttachName = 80;
inline constexpr size_t kMaxAttachExtension = 7;
inline constexpr size_t kAttachSubjectBelow = 72;
inline constexpr size_t kDecodeBufferSize = 768;
inline constexpr size_t kDecodeOutputSize = 512;
inline constexpr size_t kDecodeFlushMark = 508;
// A decoded file is handed to the disk in pieces of this size while it is
// written, so that its sync at the end waits only for the last piece.
inline constexpr size_t kDecodedWritebackBlock = 1024 * 1024;
// Message files whose packets are still being synced are finished (their
// packets named, the folder synced, the files removed) together, once they
// hold this many bytes, and at the end of the run.
inline constexpr int64_t kFinishBatchBytes = 64 * 1024 * 1024;
// Longest logical line the import's passes hand to the decoder at once.
inline constexpr size_t kDecodeLineReserve = 32767;
// MimeText Plain: MIME parts of one message that are told apart (later
// ones keep the plain rules), multiparts nested within each other, and the
// media type kept for the line that names an omitted alternative.
inline constexpr size_t kMaxMimeParts = 1000;
inline constexpr size_t kMaxMimeDepth = 16;
inline constexpr size_t kMaxMediaType = 64;
// HTML parts: a larger part (its bytes in the message) is not rendered;
// the input is handed to the HTML parser in chunks of this size.  A
// rendered line is cut at kMaxRenderedLine bytes (Fidonet text breaks it
// further at 255); a link's address and the text compared with it are kept
// up to their limits; list and quote nesting indent the text only so deep.
inline constexpr size_t kMaxHtmlPart = 2 * 1024 * 1024;
inline constexpr size_t kHtmlChunk = 16 * 1024;
inline constexpr size_t kMaxRenderedLine = 4096;
inline constexpr size_t kMaxLinkUrl = 2048;
inline constexpr size_t kMaxLinkText = 256;
inline constexpr int kMaxRenderedIndent = 8;

}  // namespace qv
