// config_values.h - value parsers for configuration parameters, shared by
// the gateway and the fetcher.  They print nothing: each program reports
// a failed parse with its own warning.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The separator this system appends to directories; both "\" and "/" are
// accepted as separators when a path is read.
inline constexpr char kPathSeparator = '/';

inline bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }
bool HasPathSeparator(std::string_view path);
bool EndsWithPathSeparator(std::string_view path);
// Position of the last "\" or "/", or npos.
size_t LastPathSeparator(std::string_view path);

// "Yes" (true) or "No" (false) as the whole text, case ignored.  Anything
// else fails and gives false.
bool ParseYesNo(std::string_view text, bool &value);

// Unsigned decimal number: leading blanks and tabs are skipped, at least one
// digit must follow, text after the digits is ignored.  `value` is 0 before
// reading, so a failed parse leaves 0.  A sign, no digit, or a number that
// does not fit the destination fails.
bool ParseUnsigned16(std::string_view text, uint16_t &value);
bool ParseUnsigned32(std::string_view text, uint32_t &value);

// A directory as stored: the first `limit` characters; when the text ends
// in no separator and is shorter than `limit`, kPathSeparator is appended.
// An empty text stays empty (the directory is not set).
std::string DirectoryValue(std::string_view text, size_t limit);

// A file name as used: a name without any separator is taken from the
// program's directory (`programDir` ends in a separator); the result is cut
// to `limit` characters.
std::string PathInProgramDir(std::string_view name, std::string_view programDir, size_t limit);

}  // namespace qv
