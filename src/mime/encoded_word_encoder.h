// encoded_word_encoder.h - HeaderTextEncoder: a header value in UTF-8 made
// fit for an Internet header.  Text of plain ASCII is written as it is.
// Otherwise each run of words that hold eight-bit bytes (with the blanks
// between them) becomes RFC 2047 encoded words in the encoder's charset, Q
// or B, whichever is shorter, with the Q form kept to the characters that
// are safe in a phrase and in a comment; ASCII words between such runs stay
// as they are.  An encoded word holds whole characters, is at most 75
// characters long, and every line of the value is folded (a line end before
// a blank) so that it holds at most 76 characters where an encoded word
// stands on it.  Characters the charset cannot hold are transliterated or
// become "?"; bytes that are no UTF-8 go into the words unchanged.
// Prints nothing.

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mime/charset_converter.h"

namespace qv {

class HeaderTextEncoder {
  public:
    HeaderTextEncoder();

    // Sets the charset of the encoded words: `mimeName` as the words name it,
    // `iconvName` to convert into.  False when iconv does not know it; the
    // words are then written in UTF-8.
    bool SetCharset(std::string_view mimeName, std::string_view iconvName);
    const std::string &Charset() const { return label_; }

    // Appends `utf8` to `out`, where it starts at `column` (the characters
    // already on the header line, its name included).  Returns the column
    // after it.
    size_t Append(std::string_view utf8, size_t column, std::string &out);

  private:
    // Appends the run `utf8` (words and the blanks between them) as encoded
    // words; `separator` is the white space written before it.
    size_t AppendRun(std::string_view utf8, std::string_view separator, size_t column,
                     std::string &out);
    // The run in the charset of the words: bytes_ with a character
    // boundary in bounds_ after every character.
    void ConvertRun(std::string_view utf8);
    void AppendWord(std::string_view bytes, bool q, std::string &out) const;

    std::string label_;
    CharsetConverter converter_;  // from UTF-8; closed: the words are UTF-8
    std::string bytes_;
    std::vector<size_t> bounds_;
};

// The length of the Q and of the B form of `bytes` in an encoded word.
size_t QEncodedLength(std::string_view bytes);
size_t BEncodedLength(size_t byteCount);

}  // namespace qv
