// attachment_codecs.cpp - base64, UU and quoted-printable decoding of
// imported attachments and body lines.

#include "import/attachment_codecs.h"

#include <cstring>

#include "common/text.h"

namespace qv {

namespace {

// Turns encoded text into bytes or plain text, one line at a time and with no state between calls.
// The predicates tell the caller whether a line belongs to an encoding and how many bytes to
// expect, which the decoding templates then take as their limit. Quoted-printable text is rebuilt
// in the caller's string, which can be reused from line to line.
int HexValue(char c) {
    if (IsAsciiDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

long Base64ByteCount(std::string_view line) {
    size_t valued = 0;
    for (char c : line)
        if (Base64Value(c) >= 0) valued++;
    // Padding has no value, so "QUI=" counts 3 characters and gives 3 * 3 / 4 = 2 bytes, and
    // "QQ==" gives 1.
    return static_cast<long>(valued * 3 / 4);
}

bool IsUuDataLine(std::string_view line, unsigned &count) {
    if (line.empty()) return false;
    unsigned char first = static_cast<unsigned char>(line[0]);
    if (first < '!' || first > '`') return false;
    count = UuValue(line[0]);
    // The first character is the count, the rest carries 6 bits each: "M" announces 45, and 61
    // characters give (183 - 3) / 4 = 45. A lone "`" announces 0 and passes.
    return (3 * line.size() - 3) / 4 >= count;
}

bool IsUuBegin(std::string_view line, std::string_view &name) {
    constexpr std::string_view kBegin = "begin ";
    if (!line.starts_with(kBegin)) return false;
    size_t i = kBegin.size();
    size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '7') i++;
    // At least one octal digit is required, but a name is not: "begin 644" succeeds with an empty
    // `name`.
    if (i == digits) return false;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    name = line.substr(i);
    return true;
}

void DecodeQuotedPrintable(std::string_view line, std::string &out) {
    const void *eq = std::memchr(line.data(), '=', line.size());
    if (!eq) {
        out.assign(line);
        return;
    }
    DecodeQuotedPrintable(line, out,
                          static_cast<size_t>(static_cast<const char *>(eq) - line.data()));
}

void DecodeQuotedPrintable(std::string_view line, std::string &out, size_t firstEquals) {
    // The line is copied whole and decoded in place: the text between two
    // "=" is moved in one piece, and a decoded line is never longer.
    out.assign(line);
    char *p = out.data();
    const char *end = p + out.size();
    char *eq = p + firstEquals;
    char *w = eq;
    const char *r = eq;
    while (r < end) {
        // `r` stands on an "=".
        int high = r + 2 < end ? HexValue(r[1]) : -1;
        int low = high >= 0 ? HexValue(r[2]) : -1;
        if (low >= 0) {
            char byte = static_cast<char>(high * 16 + low);
            *w++ = byte == '\0' ? ' ' : byte;
            r += 3;
        } else {
            *w++ = *r++;
        }
        const char *next =
            static_cast<const char *>(std::memchr(r, '=', static_cast<size_t>(end - r)));
        if (!next) next = end;
        size_t span = static_cast<size_t>(next - r);
        // The pieces may overlap, hence memmove. In "a=41b" the "A" lands on index 1 and "b" moves
        // from 4 to 2, leaving length 3.
        std::memmove(w, r, span);
        w += span;
        r = next;
    }
    out.resize(static_cast<size_t>(w - p));
}

}  // namespace qv
