// text_transcoder.h - TextTranscoder: the step that takes one line of an
// Internet message's text from the charset of its MIME part into the
// charset the text is written in.  A part that names no charset (or
// US-ASCII, while its bytes are not) is read as UTF-8 where a line is
// well-formed UTF-8 and as ISO-8859-1 elsewhere.  Characters the target
// cannot hold are transliterated or become "?"; bytes that are no character
// of the part's charset, and text in a charset iconv does not know, pass
// unchanged.  Lines of plain ASCII pass without conversion where both
// charsets keep ASCII as it is.  One buffer serves every line: nothing is
// allocated per line once the longest line has been seen.  Prints nothing.

#pragma once

#include <string>
#include <string_view>

#include "mime/converter_cache.h"

namespace qv {

class TextTranscoder {
  public:
    // Sets the target charset (an iconv name); empty switches the step off,
    // so that every line passes unchanged.  False when iconv does not know
    // the target (the step is then off).  Setting the same target again
    // keeps the conversions open.
    bool SetTarget(std::string_view iconvName);
    bool Active() const { return active_; }

    // `line` in the target charset; `mimeCharset` is the charset parameter
    // of the line's MIME part as written (may be empty).  The result stays
    // valid until the next call.  With the step off (most nodes) the line
    // passes without a call.
    std::string_view Line(std::string_view line, std::string_view mimeCharset) {
        return active_ ? Convert(line, mimeCharset) : line;
    }

  private:
    std::string_view Convert(std::string_view line, std::string_view mimeCharset);
    // The conversion for a part's charset, remembered for the lines that
    // follow in the same part.
    void SelectSource(std::string_view mimeCharset);

    bool active_ = false;
    bool targetSet_ = false;
    ConverterCache cache_;
    std::string lastMime_;                          // charset parameter of the last line
    bool lastKnown_ = false;                        // lastMime_ has been looked up
    ConverterCache::Entry *source_ = nullptr;       // its conversion; null: unchanged
    bool undeclared_ = false;                       // chosen per line: UTF-8 or ISO-8859-1
    std::string out_;
};

}  // namespace qv
