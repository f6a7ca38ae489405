// converter_cache.h - ConverterCache: the conversions into one target
// charset from the source charsets a run meets, opened once and kept (up to
// kCharsetCacheSize sources, the oldest making room), each with what the
// source's bytes are like.  A charset iconv does not know is remembered as
// such too, so it is not tried again for every line.  Where both charsets
// are stateless (UTF-8 or one byte per character), each conversion keeps
// what every character it met became, so a line costs a lookup per
// character instead of a pass through iconv; bytes that are no character
// pass unchanged as in CharsetConverter.  Prints nothing.

#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "mime/charset_converter.h"
#include "mime/mime_limits.h"

namespace qv {

class ConverterCache {
  public:
    struct Entry {
        std::string source;  // iconv name
        CharsetConverter converter;
        CharsetShape shape;  // of the source
        bool sameAsTarget = false;

        // Appends `in`, converted, to `out`, as CharsetConverter::Convert
        // does.  False when bytes that begin no character went unchanged.
        bool Convert(std::string_view in, std::string &out);

      private:
        friend class ConverterCache;
        bool memo_ = false;         // characters are looked up in chars_
        bool asciiPasses_ = false;  // ASCII is itself in both charsets
        struct Character {
            std::string bytes;
            bool whole;
        };
        std::unordered_map<uint64_t, Character> chars_;  // by source bytes and length
    };

    // Sets the target (an iconv name) and forgets every source.
    void SetTarget(std::string_view iconvName);
    const std::string &Target() const { return target_; }
    const CharsetShape &TargetShape() const { return targetShape_; }

    // The conversion from `iconvName`, or null when iconv knows the source
    // or the target not.
    Entry *Find(std::string_view iconvName);

  private:
    std::string target_;
    CharsetShape targetShape_;
    std::array<Entry, kCharsetCacheSize> entries_;
    size_t used_ = 0;
    size_t next_ = 0;  // the entry that makes room next
};

}  // namespace qv
