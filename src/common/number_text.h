// number_text.h - numbers appended to a text exactly as printf writes them
// with "%u", "%0Nd" and "%08lX", without a format string to interpret: the
// packet writer puts several numbers into every message it writes, and a
// printf call costs more than the rest of a message's kludge lines.

#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

// "%u" (and "%hu", "%lu").
inline void AppendDecimal(std::string &out, uint64_t value) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

// "%0*d": at least `width` characters, zeros between the sign and the digits.
inline void AppendZeroPadded(std::string &out, long value, size_t width) {
    char buf[24];
    char *end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    size_t length = static_cast<size_t>(end - buf);
    size_t sign = value < 0 ? 1 : 0;
    if (sign) out += '-';
    if (length < width) out.append(width - length, '0');
    out.append(buf + sign, end);
}

// "%08lX" of a 32-bit value: eight upper-case hexadecimal digits.
inline void AppendHex8(std::string &out, uint32_t value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    char buf[8];
    for (size_t i = sizeof buf; i-- > 0; value >>= 4) buf[i] = kDigits[value & 0xF];
    out.append(buf, sizeof buf);
}

}  // namespace qv
