// encoded_word_decoder.h - HeaderTextDecoder: a header value of an Internet
// message (a subject, a name, an organization) in UTF-8.  Encoded words
// (RFC 2047: "=?charset?B?...?=" and "=?charset?Q?...?=", the charset with
// or without an RFC 2231 language, "utf-8*en") are decoded; blanks between
// adjacent encoded words go, and the bytes of adjacent words in one charset
// are joined before they are converted, so a character split across two
// words comes out whole.  A word that is malformed, names a charset iconv
// does not know or holds bytes that are no text in its charset stays as it
// was written.  Raw eight-bit text is kept when it is UTF-8 and otherwise
// read in the message's charset (ISO-8859-1 when it names none).  Control
// characters that a decoded word brings (CR, LF, TAB, NUL...) become blanks,
// so a value stays one line.  Prints nothing.

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mime/converter_cache.h"

namespace qv {

class HeaderTextDecoder {
  public:
    HeaderTextDecoder();

    // `raw` in UTF-8 into `out` (replaced).  `messageCharset`: the MIME
    // charset of the message, for raw eight-bit text.
    void Decode(std::string_view raw, std::string_view messageCharset, std::string &out);

  private:
    // One encoded word of a run of adjacent words in one charset.
    struct Word {
        size_t rawBegin, rawEnd;    // the word as written
        size_t bytesBegin, bytesEnd;  // its decoded bytes in bytes_
    };

    void AppendRaw(std::string_view text, std::string_view messageCharset, std::string &out);
    // Converts the run of words in `runCharset_` into `out`.
    void FlushRun(std::string_view raw, std::string &out);

    ConverterCache cache_;  // into UTF-8
    std::string runCharset_;
    std::vector<Word> run_;
    std::string bytes_;      // decoded bytes of the run
    std::string wordBytes_;  // of the word in hand
};

// The bytes an encoded word's text stands for, appended to `out`: Q
// ("_" a blank, "=XX" a byte) or B (base64, padding optional).  False when
// the text is malformed (then `out` may hold part of it).
bool DecodeEncodedText(char encoding, std::string_view text, std::string &out);

}  // namespace qv
