// attachment_encoders.h - the two encodings of a file attached to an
// exported message: base64 lines of 57 bytes (76 characters, the last
// padded with "=") and UU lines of 45 bytes (a length character, then the
// groups, 0 written as "`").  Nothing here prints.

#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "mime/base64_text.h"

namespace qv {

// Appends the base64 line of `size` bytes (at most 57) to `out`.
inline void EncodeBase64Line(const unsigned char *data, size_t size, std::string &out) {
    AppendBase64(data, size, out);
}
// Appends the UU line of `size` bytes (at most 45) to `out`.
void EncodeUuLine(const unsigned char *data, size_t size, std::string &out);

enum class FileEncoding : uint8_t { Base64, Uu };

// Encodes everything `fd` holds from its offset in lines, each followed by
// "\n", into `out`.  False on a read or write error.
bool EncodeFileLines(int fd, FileEncoding encoding, std::FILE *out);

}  // namespace qv
