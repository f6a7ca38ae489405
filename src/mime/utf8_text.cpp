// utf8_text.cpp - UTF-8 well-formedness and cuts on character boundaries.

#include "mime/utf8_text.h"

namespace qv {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

size_t Utf8CharacterLength(std::string_view text) {
    if (text.empty()) return 0;
    auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char c = b(0);
    if (c < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;   // no overlong forms
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length || b(1) < low || b(1) > high) return 0;
    for (size_t i = 2; i < length; i++)
        if (!IsContinuation(b(i))) return 0;
    return length;
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        // Runs of ASCII are passed over eight bytes at a time.
        while (i + 8 <= text.size()) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if ((word & 0x8080808080808080ull) != 0) break;
            i += 8;
        }
        if (i == text.size()) break;
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            i++;
            continue;
        }
        size_t length = Utf8CharacterLength(text.substr(i));
        if (length == 0) return false;
        i += length;
    }
    return true;
}

size_t CharacterCutLength(std::string_view text, size_t limit, bool utf8) {
    if (text.size() <= limit) return text.size();
    if (!utf8) return limit;
    // The byte at the limit starts the first character that is left out,
    // unless it continues one that began before the limit.
    size_t cut = limit;
    for (size_t back = 0; back < 3 && cut > 0; back++) {
        if (!IsContinuation(static_cast<unsigned char>(text[cut]))) return cut;
        cut--;
    }
    // Three continuation bytes: `cut` stands on a lead byte (or the text is
    // not UTF-8 there); a lead byte of four starts the character.
    return IsContinuation(static_cast<unsigned char>(text[cut])) ? limit : cut;
}

size_t CompleteUtf8Length(std::string_view text) {
    size_t n = text.size();
    for (size_t back = 1; back <= 3 && back <= n; back++) {
        auto c = static_cast<unsigned char>(text[n - back]);
        if (IsContinuation(c)) continue;
        size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? n - back : n;
    }
    return n;
}

}  // namespace qv
