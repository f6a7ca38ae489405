// text_transcoder.cpp - lines of a MIME part into the Fidonet charset.

#include "mime/text_transcoder.h"

#include "mime/charset_names.h"
#include "mime/utf8_text.h"

namespace qv {

namespace {

// Each line passes two choices: which conversion reads its part's charset, and whether its bytes
// need converting at all. The first choice is kept while the charset parameter stays the same and
// is dropped when the target changes, since it was made for the old target. Converted text lies in
// one buffer that the next conversion overwrites.
constexpr std::string_view kUtf8 = "UTF-8";
constexpr std::string_view kLatin1 = "ISO-8859-1";

}  // namespace

bool TextTranscoder::SetTarget(std::string_view iconvName) {
    // Messages of one area keep the conversions already open.
    if (targetSet_ && iconvName == cache_.Target()) return active_ || iconvName.empty();
    targetSet_ = true;
    cache_.SetTarget(iconvName);
    active_ = !iconvName.empty() && cache_.TargetShape().known;
    lastMime_.clear();
    lastKnown_ = false;
    source_ = nullptr;
    undeclared_ = false;
    return active_ || iconvName.empty();
}

void TextTranscoder::SelectSource(std::string_view mimeCharset) {
    lastMime_.assign(mimeCharset);
    lastKnown_ = true;
    undeclared_ = IsUndeclaredCharset(mimeCharset);
    source_ = undeclared_ ? nullptr : cache_.Find(IconvCharsetName(mimeCharset));
}

std::string_view TextTranscoder::Convert(std::string_view line, std::string_view mimeCharset) {
    if (!lastKnown_ || mimeCharset != lastMime_) SelectSource(mimeCharset);
    bool targetAscii = cache_.TargetShape().asciiTransparent;
    ConverterCache::Entry *source = source_;
    // The choice goes into the local pointer while source_ stays null, so lines of one part can
    // differ: bytes 63 C3 A9 are read as UTF-8, 63 E9 as ISO-8859-1.
    if (undeclared_) {
        if (targetAscii && IsAscii(line)) return line;
        source = cache_.Find(IsValidUtf8(line) ? kUtf8 : kLatin1);
    }
    if (source == nullptr || source->sameAsTarget) return line;
    if (targetAscii && source->shape.asciiTransparent && IsAscii(line)) return line;
    out_.clear();
    source->Convert(line, out_);
    return out_;
}

}  // namespace qv
