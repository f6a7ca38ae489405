// text.h - ASCII text helpers shared by both programs: character classes on
// unsigned char, comparison without regard to case, and cutting a text at
// its field limit.

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// White space as the C locale knows it: blank, tab, LF, vertical tab,
// form feed, CR.
inline bool IsAsciiSpace(char c) {
    return c == ' ' || (static_cast<unsigned char>(c) >= '\t' && static_cast<unsigned char>(c) <= '\r');
}
inline bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool IsAsciiAlpha(char c) { return IsAsciiUpper(c) || IsAsciiLower(c); }
inline bool IsAsciiAlnum(char c) { return IsAsciiAlpha(c) || IsAsciiDigit(c); }
inline bool IsAsciiHexDigit(char c) {
    return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline char ToUpperAscii(char c) { return IsAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
inline char ToLowerAscii(char c) { return IsAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// Whole texts equal without regard to ASCII case.  Inline: the import
// compares every header line with several names.
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
    return true;
}
// `text` begins with `prefix`, without regard to ASCII case.
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}
// Position of `needle` in `text` without regard to ASCII case, or npos.
size_t FindNoCase(std::string_view text, std::string_view needle);

// The first `limit` characters of `text` (all of it when shorter).
inline std::string CopyCut(std::string_view text, size_t limit) {
    return std::string(text.substr(0, limit));
}
std::string ToUpperAscii(std::string_view text);

// The text of a mail header value: control characters and DEL become
// blanks, so a value taken from a message can never add header lines.
std::string HeaderValue(std::string_view text);

}  // namespace qv
