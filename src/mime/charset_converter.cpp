// charset_converter.cpp - iconv conversions that keep broken bytes.

#include "mime/charset_converter.h"

#include <cerrno>
#include <utility>

#include "mime/charset_names.h"
#include "mime/mime_limits.h"

namespace qv {

namespace {

constexpr const char *kTransliterate = "//TRANSLIT";

// Room for the output of `n` input bytes: a transliteration may be longer
// than the character it stands for.
size_t OutputRoom(size_t n) { return 4 * n + 16; }

}  // namespace

CharsetConverter::CharsetConverter(CharsetConverter &&other) noexcept
    : cd_(std::exchange(other.cd_, kClosed)) {}

CharsetConverter &CharsetConverter::operator=(CharsetConverter &&other) noexcept {
    if (this != &other) {
        Close();
        cd_ = std::exchange(other.cd_, kClosed);
    }
    return *this;
}

void CharsetConverter::Close() {
    if (cd_ != kClosed) iconv_close(cd_);
    cd_ = kClosed;
}

bool CharsetConverter::Open(std::string_view from, std::string_view to) {
    Close();
    if (from.empty() || to.empty() || from.size() > kMaxCharsetName || to.size() > kMaxCharsetName)
        return false;
    std::string target = std::string(to) + kTransliterate;
    cd_ = iconv_open(target.c_str(), std::string(from).c_str());
    return IsOpen();
}

bool CharsetConverter::Convert(std::string_view in, std::string &out) {
    bool whole = true;
    size_t start = out.size();
    out.resize(start + OutputRoom(in.size()));
    char *inPtr = const_cast<char *>(in.data());
    size_t inLeft = in.size();
    char *outPtr = out.data() + start;
    size_t outLeft = out.size() - start;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    auto grow = [&](size_t more) {
        size_t used = static_cast<size_t>(outPtr - out.data());
        out.resize(out.size() + more);
        outPtr = out.data() + used;
        outLeft = out.size() - used;
    };
    while (inLeft > 0) {
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            grow(OutputRoom(inLeft));
            continue;
        }
        // EILSEQ: a byte that begins no character; EINVAL: an incomplete
        // character at the end.  Either goes on unchanged.
        size_t copy = errno == EINVAL ? inLeft : 1;
        if (errno != EILSEQ && errno != EINVAL) copy = inLeft;
        if (outLeft < copy) grow(copy + OutputRoom(inLeft));
        for (size_t i = 0; i < copy; i++) *outPtr++ = inPtr[i];
        outLeft -= copy;
        inPtr += copy;
        inLeft -= copy;
        whole = false;
    }
    // A charset with shift states returns to its initial state.
    if (outLeft < kMaxCharacterBytes) grow(OutputRoom(kMaxCharacterBytes));
    iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
    out.resize(static_cast<size_t>(outPtr - out.data()));
    return whole;
}

CharsetShape ProbeCharset(std::string_view iconvName) {
    CharsetShape shape;
    CharsetConverter toUtf8;
    if (!toUtf8.Open(iconvName, "UTF-8")) return shape;
    shape.known = true;
    shape.utf8 = SameCharsetName(iconvName, "UTF-8");
    std::string ascii, out;
    for (int c = 1; c < 0x80; c++) ascii.push_back(static_cast<char>(c));
    shape.asciiTransparent = toUtf8.Convert(ascii, out) && out == ascii;
    // Each byte by itself: a character, no character, or the start of a
    // longer one (then the charset is not single-byte).
    iconv_t cd = iconv_open("UTF-8", std::string(iconvName).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return shape;
    shape.singleByte = true;
    shape.sevenBit = true;
    for (int c = 1; c < 0x100 && shape.singleByte; c++) {
        char in = static_cast<char>(c), buf[16];
        char *inPtr = &in, *outPtr = buf;
        size_t inLeft = 1, outLeft = sizeof buf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            if (errno != EILSEQ) shape.singleByte = false;
        } else if (c >= 0x80) {
            shape.sevenBit = false;
        }
    }
    iconv_close(cd);
    shape.sevenBit = shape.sevenBit && shape.singleByte;
    return shape;
}

}  // namespace qv
