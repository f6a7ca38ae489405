// mime_limits.h - the fixed limits of Internet message text: charset names,
// the raw header values kept for decoding, encoded words, and the converters
// a run keeps open.

#pragma once

#include <cstddef>

namespace qv {

// A charset name as a MIME header or an encoded word gives it; longer names
// are no charset iconv knows.
inline constexpr size_t kMaxCharsetName = 64;
// Raw header value kept for decoding (names, subject, organization): enough
// encoded words for a field of 127 characters in any charset and encoding.
inline constexpr size_t kMaxRawHeaderText = 4096;
// An encoded word, "=?" to "?=", at most (RFC 2047).
inline constexpr size_t kMaxEncodedWord = 75;
// A header line the encoder folds, line end not counted (RFC 2047 and 5322).
inline constexpr size_t kMaxFoldedHeaderLine = 76;
// Converters kept open per cache, one per source charset.
inline constexpr size_t kCharsetCacheSize = 8;
// Characters whose conversion one open conversion remembers.
inline constexpr size_t kMaxMemoCharacters = 4096;
// Longest byte sequence of one character in any charset the converters meet.
inline constexpr size_t kMaxCharacterBytes = 6;

}  // namespace qv
