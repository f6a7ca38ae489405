// converter_cache.cpp - open conversions by source charset.

#include "mime/converter_cache.h"

#include <cstdint>
#include <cstring>

#include "common/text.h"
#include "mime/charset_names.h"
#include "mime/mime_limits.h"
#include "mime/utf8_text.h"

namespace qv {

namespace {

// The number of bytes below 0x80 at the start of `text`, passed over eight
// at a time: most text is long runs of ASCII.
size_t AsciiRunLength(std::string_view text) {
    // The mask picks the top bit of each of eight bytes, so a nonzero AND means at least one of
    // them is 0x80 or above.
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        // The byte loop below finds the exact place within this word; it also covers the last
        // bytes when fewer than eight remain.
        if ((word & kHigh) != 0) break;
    }
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) i++;
    return i;
}

}  // namespace

void ConverterCache::SetTarget(std::string_view iconvName) {
    target_.assign(iconvName);
    targetShape_ = target_.empty() ? CharsetShape{} : ProbeCharset(target_);
    // The open conversions lead into the old target and the memos hold its bytes, so neither may
    // outlive the change.
    for (Entry &e : entries_) {
        e.converter.Close();
        e.source.clear();
        e.chars_.clear();
        e.memo_ = false;
    }
    used_ = 0;
    next_ = 0;
}

// The result points into entries_. A later miss may refill that slot for another source, so don't
// hold the pointer across further calls.
ConverterCache::Entry *ConverterCache::Find(std::string_view iconvName) {
    if (iconvName.empty() || !targetShape_.known) return nullptr;
    for (size_t i = 0; i < used_; i++) {
        Entry &e = entries_[i];
        if (EqualsNoCase(e.source, iconvName)) return e.shape.known ? &e : nullptr;
    }
    // While the cache fills, next_ equals used_, so the scan above sees just the filled slots.
    // Once full, next_ wraps to the slot filled longest ago; a hit does not change that order.
    Entry &e = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    if (used_ < entries_.size()) used_++;
    e.source.assign(iconvName);
    e.shape = ProbeCharset(iconvName);
    e.sameAsTarget = SameCharsetName(iconvName, target_);
    if (e.shape.known && !e.converter.Open(iconvName, target_)) e.shape.known = false;
    auto stateless = [](const CharsetShape &shape) { return shape.utf8 || shape.singleByte; };
    e.chars_.clear();
    // A memo is sound only if a character's output does not depend on what came before it, which
    // shift states would break.
    e.memo_ = e.shape.known && stateless(e.shape) && stateless(targetShape_);
    e.asciiPasses_ = e.shape.asciiTransparent && targetShape_.asciiTransparent;
    return e.shape.known ? &e : nullptr;
}

bool ConverterCache::Entry::Convert(std::string_view in, std::string &out) {
    if (!memo_) return converter.Convert(in, out);
    bool whole = true;
    size_t i = 0;
    while (i < in.size()) {
        auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x80 && asciiPasses_) {
            size_t j = i + 1 + AsciiRunLength(in.substr(i + 1));
            out.append(in.substr(i, j - i));
            i = j;
            continue;
        }
        size_t length = shape.utf8 ? Utf8CharacterLength(in.substr(i)) : 1;
        if (length == 0) {
            // A byte that begins no character goes on unchanged.
            out.push_back(in[i++]);
            whole = false;
            continue;
        }
        // The length leads the key so that sequences of different length cannot collide: byte 0x41
        // gives 0x141, and C3 A9 gives 0x2C3A9.
        uint64_t key = length;
        for (size_t k = 0; k < length; k++)
            key = (key << 8) | static_cast<unsigned char>(in[i + k]);
        auto it = chars_.find(key);
        if (it == chars_.end()) {
            Character character;
            character.whole = converter.Convert(in.substr(i, length), character.bytes);
            // A full memo drops nothing and takes nothing new; the result is used once.
            if (chars_.size() >= kMaxMemoCharacters) {
                out += character.bytes;
                whole = whole && character.whole;
                i += length;
                continue;
            }
            it = chars_.emplace(key, std::move(character)).first;
        }
        out += it->second.bytes;
        whole = whole && it->second.whole;
        i += length;
    }
    return whole;
}

}  // namespace qv
