// converter_cache.h - ConverterCache: the conversions into one target
// charset from the source charsets a run meets, opened once and kept (up to
// kCharsetCacheSize sources, the oldest making room), each with what the
// source's bytes are like.  A charset iconv does not know is remembered as
// such too, so it is not tried again for every line.  Prints nothing.

#pragma once

#include <array>
#include <string>
#include <string_view>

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
