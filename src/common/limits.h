// limits.h - the fixed limits of both programs' data, in one place.
// Texts longer than their limit are cut without warning where they are
// stored; tables refuse entries beyond their maximum with a warning.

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
// PacketPwd of a Type 2+ packet header.
inline constexpr size_t kMaxPacketPwd = 8;
// TimeZone setting.
inline constexpr size_t kMaxTimeZone = 31;
// Message date text of the message in work.
inline constexpr size_t kMaxDateText = 20;
// One formatted console/log line of logprintf.
inline constexpr size_t kMaxLogLine = 199;
// One read of a configuration line (gateway).
inline constexpr size_t kMaxConfigLine = 254;
// One read of a line by the fetcher's readers.
inline constexpr size_t kMaxFetcherLine = 255;
// One read of an AREAS line by the gateway's import.
inline constexpr size_t kMaxAreasLine = 254;
// Longest value a SOUP message length may take (a signed 32-bit length).
inline constexpr long long kMaxSoupMessageLength = 0x7FFFFFFFLL;
// Further recipients and cross-posted groups of an imported message.
inline constexpr size_t kMaxImportRecipients = 1024;
inline constexpr size_t kMaxImportGroups = 1024;
// Names and subject of a packed Fidonet message (without their NUL).
inline constexpr size_t kMaxFidoName = 35;
inline constexpr size_t kMaxFidoSubject = 71;
// Date field of a packed or stored Fidonet message (without its NUL).
inline constexpr size_t kMaxFidoDate = 19;
// The origin line's address and text together: the line stays within 79.
inline constexpr size_t kMaxOriginText = 65;
// Include files nest at most this deep; deeper includes are not read.
inline constexpr int kMaxIncludeDepth = 16;

// Import: one unfolded message line (longer header lines are cut, longer
// body lines are handed on in pieces) and the read-ahead of a message file.
inline constexpr size_t kMaxMessageLine = 32767;
inline constexpr size_t kMessageReadBuffer = 64 * 1024;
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

// Recipient and newsgroup lists of an exported message, attachment list.
inline constexpr size_t kMaxExportTo = 1024;
inline constexpr size_t kMaxExportXPost = 1024;
inline constexpr size_t kMaxAttachments = 2048;

// Configuration table maxima.
inline constexpr size_t kMaxAddrMap = 1024;
inline constexpr size_t kMaxFidoDomain = 256;
inline constexpr size_t kMaxCharSetMap = 256;
inline constexpr size_t kMaxQuoteChar = 256;
inline constexpr size_t kMaxQuoteMask = 256;
inline constexpr size_t kMaxJunkFrom = 4096;
inline constexpr size_t kMaxJunkSubj = 2048;
inline constexpr size_t kMaxJunkStr = 2048;
inline constexpr size_t kMaxJunkGroup = 512;
inline constexpr size_t kMaxAreaMap = 2048;
inline constexpr size_t kMaxRoute = 1024;
inline constexpr size_t kMaxAlias = 1024;
inline constexpr size_t kMaxMailingList = 1024;
inline constexpr size_t kMaxIgnoreMessageText = 512;
inline constexpr size_t kMaxListConfig = 64;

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
// Longest logical line the import's passes hand to the decoder at once.
inline constexpr size_t kDecodeLineReserve = 32767;

}  // namespace qv
