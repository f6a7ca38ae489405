// attachment_codecs.h - the three codecs of the import's attachment
// decoding: base64 (RFC 2045, "-" also read as 63), UU (data lines, the
// "begin" line) and quoted-printable body lines.  Pure functions; they
// print nothing and never fail: bytes without a value give nothing.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

namespace codec_detail {
// RFC 2045 base64, with "-" also read as 63; everything else has no value (-1).
inline constexpr std::array<int8_t, 256> kBase64Values = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 26; i++) {
        values['A' + i] = static_cast<int8_t>(i);
        values['a' + i] = static_cast<int8_t>(26 + i);
    }
    for (int i = 0; i < 10; i++) values['0' + i] = static_cast<int8_t>(52 + i);
    values['+'] = 62;
    values['/'] = 63;
    values['-'] = 63;
    return values;
}();
}  // namespace codec_detail

// The base64 value of a character, -1 when it has none.
inline int Base64Value(char c) {
    return codec_detail::kBase64Values[static_cast<unsigned char>(c)];
}

// The bytes a base64 line stands for: three for every four characters
// that have a value.
long Base64ByteCount(std::string_view line);

// Decodes a base64 line into at most `count` bytes, calling `put(byte)`
// for each.  Each byte needs both characters it is made of; a group with
// invalid characters gives only the bytes whose characters are valid.
template <typename Put>
void DecodeBase64Line(std::string_view line, long count, Put &&put) {
    long produced = 0;
    for (size_t g = 0; g < line.size() && produced < count; g += 4) {
        int v[4];
        for (size_t k = 0; k < 4; k++) v[k] = g + k < line.size() ? Base64Value(line[g + k]) : -1;
        if (v[0] >= 0 && v[1] >= 0 && produced < count) {
            put(static_cast<unsigned>(v[0] << 2 | v[1] >> 4));
            produced++;
        }
        if (v[1] >= 0 && v[2] >= 0 && produced < count) {
            put(static_cast<unsigned>((v[1] & 15) << 4 | v[2] >> 2));
            produced++;
        }
        if (v[2] >= 0 && v[3] >= 0 && produced < count) {
            put(static_cast<unsigned>((v[2] & 3) << 6 | v[3]));
            produced++;
        }
    }
}

// The six-bit value of a UU character.
inline unsigned UuValue(char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c) - 32) & 63;
}

// A UU data line: first character "!" to "`" and long enough for the byte
// count it announces (`count`).
bool IsUuDataLine(std::string_view line, unsigned &count);

// "begin " and an octal mode; `name` is the rest after the mode and white space.
bool IsUuBegin(std::string_view line, std::string_view &name);

// Decodes the `count` bytes of a UU data line, calling `put(byte)` for each.
template <typename Put>
void DecodeUuLine(std::string_view line, unsigned count, Put &&put) {
    auto value = [&](size_t i) { return i < line.size() ? UuValue(line[i]) : 0u; };
    for (unsigned k = 0; k < count; k += 3) {
        size_t at = 1 + static_cast<size_t>(k / 3) * 4;
        unsigned a = value(at), b = value(at + 1), c = value(at + 2), d = value(at + 3);
        put(a << 2 | b >> 4);
        if (k + 1 < count) put((b & 15) << 4 | c >> 2);
        if (k + 2 < count) put((c & 3) << 6 | d);
    }
}

// Decodes "=XX" escapes of a quoted-printable body line into `out` (which is
// replaced; its space is reused).  A decoded byte 0 becomes a blank; an "="
// not followed by two hex digits stays as it is.
void DecodeQuotedPrintable(std::string_view line, std::string &out);
// The same, for a line whose first "=" is known to stand at `firstEquals`.
void DecodeQuotedPrintable(std::string_view line, std::string &out, size_t firstEquals);

}  // namespace qv
