// charset_converter.h - CharsetConverter: one glibc iconv conversion from a
// charset to another, owned (closed on destruction).  Characters the target
// cannot hold are transliterated or become "?" (//TRANSLIT); bytes that are
// no character of the source are copied unchanged, so broken text passes
// through instead of being lost.  Also what a charset's bytes are like
// (ProbeCharset), which decides whether a charset can carry Fidonet text.
// Nothing here prints; nothing is allocated per call beyond the output.

#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace qv {

// What the bytes of a charset are, as far as the gateway cares.
struct CharsetShape {
    bool known = false;             // iconv knows the charset
    bool utf8 = false;              // it is UTF-8
    bool singleByte = false;        // every byte is one character or none
    bool asciiTransparent = false;  // bytes 0x01 to 0x7F are themselves and shift nothing
    bool sevenBit = false;          // single-byte with no character above 0x7F
};

// Probes the charset that iconv calls `iconvName`.
CharsetShape ProbeCharset(std::string_view iconvName);

class CharsetConverter {
  public:
    CharsetConverter() = default;
    ~CharsetConverter() { Close(); }
    CharsetConverter(CharsetConverter &&other) noexcept;
    CharsetConverter &operator=(CharsetConverter &&other) noexcept;
    CharsetConverter(const CharsetConverter &) = delete;
    CharsetConverter &operator=(const CharsetConverter &) = delete;

    // Opens the conversion from `from` to `to` (iconv names); false (and
    // closed) when iconv knows either of them not.
    bool Open(std::string_view from, std::string_view to);
    void Close();
    bool IsOpen() const { return cd_ != kClosed; }

    // Appends `in`, converted, to `out`.  Each byte that does not begin a
    // character of the source (and an incomplete character at the end) is
    // appended unchanged.  False when that happened.
    bool Convert(std::string_view in, std::string &out);

  private:
    static inline const iconv_t kClosed = reinterpret_cast<iconv_t>(-1);
    iconv_t cd_ = kClosed;
};

}  // namespace qv
