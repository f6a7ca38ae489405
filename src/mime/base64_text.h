// base64_text.h - base64 of MIME (RFC 2045): every 3 bytes become 4
// characters of "A" to "Z", "a" to "z", "0" to "9", "+", "/"; a final group
// of 1 or 2 bytes is padded with "=".  The attachment lines of an exported
// message (57 bytes make 76 characters) and the B form of encoded words use
// it.  Nothing here prints.

#pragma once

#include <cstddef>
#include <string>

namespace qv {

// Appends the base64 form of `size` bytes to `out`.
void AppendBase64(const unsigned char *data, size_t size, std::string &out);

// Writes the base64 form of `groups` whole groups of 3 bytes at `out` (4
// characters each, never padded), two characters per table lookup, and
// returns the end: the lines of a large attached file.
char *EncodeBase64Groups(const unsigned char *data, size_t groups, char *out);

}  // namespace qv
