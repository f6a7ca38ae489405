// utf8_text.h - byte tests and cuts for text that may hold UTF-8: whether a
// text is plain ASCII or well-formed UTF-8, and where a text may be cut at
// a field limit without splitting a character.  Nothing here allocates or
// prints.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qv {

// True when every byte is below 0x80 (eight at a time).
inline bool IsAscii(std::string_view text) {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const char *p = text.data();
    size_t n = text.size(), i = 0;
    uint64_t any = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        any |= word;
    }
    for (; i < n; i++) any |= static_cast<unsigned char>(p[i]);
    return (any & kHigh) == 0;
}

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Bytes of the well-formed UTF-8 character at the start of `text`, or 0
// when there is none there.
size_t Utf8CharacterLength(std::string_view text);

// The length of the longest start of `text` of at most `limit` bytes that
// ends on a character boundary.  With `utf8` false every byte is a
// character.  A boundary is sought at most three bytes back, so text that is
// not UTF-8 is cut near the limit all the same.
size_t CharacterCutLength(std::string_view text, size_t limit, bool utf8);

// The length of `text` without an incomplete UTF-8 character at its end
// (the lead byte and the continuation bytes that came before a cut).
size_t CompleteUtf8Length(std::string_view text);

// Cuts `text` to CharacterCutLength bytes.
inline void CutAtCharacter(std::string &text, size_t limit, bool utf8) {
    text.resize(CharacterCutLength(text, limit, utf8));
}

}  // namespace qv
