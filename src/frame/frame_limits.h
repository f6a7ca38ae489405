// frame_limits.h - the fixed limits of the gateway's settings and of the
// message in work: single settings, a configuration line, the table maxima
// (entries beyond them are refused with a warning) and the recipient and
// group lists of an imported message.

#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// PacketPwd of a Type 2+ packet header.
inline constexpr size_t kMaxPacketPwd = 8;
// TimeZone setting.
inline constexpr size_t kMaxTimeZone = 31;
// Message date text of the message in work.
inline constexpr size_t kMaxDateText = 20;
// One read of a configuration line (gateway).
inline constexpr size_t kMaxConfigLine = 254;
// Further recipients and cross-posted groups of an imported message.
inline constexpr size_t kMaxImportRecipients = 1024;
inline constexpr size_t kMaxImportGroups = 1024;
// Configuration table maxima.
inline constexpr size_t kMaxAddrMap = 1024;
inline constexpr size_t kMaxFidoDomain = 256;
inline constexpr size_t kMaxCharSetMap = 256;
inline constexpr size_t kMaxAreaCharSet = 2048;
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
// The disk is asked to start writing a reply file at every block this large.
inline constexpr int64_t kReplyWritebackBlock = 1024 * 1024;

}  // namespace qv
