// part_text.h - PartText: the lines of a shown MIME text part that cannot
// be handed on as the message has them: a base64-encoded text part is
// decoded into its lines, and an HTML part is rendered (html_renderer.h);
// also the import's own notes about left-out parts.  The lines wait until
// the pass takes them, each in the charset that Charset() names.
// HTML is read in the part's charset (undeclared: UTF-8 where a line is
// well-formed UTF-8, else ISO-8859-1) and rendered as UTF-8; unless the
// pass transcodes it, the text is then put back into the part's charset, so
// that it stays in the charset the message declares.
// Prints nothing; nothing is allocated per line once the longest has been seen.

#pragma once

#include <string>
#include <string_view>

#include "import/html_renderer.h"
#include "mime/text_transcoder.h"

namespace qv {

class PartText {
  public:
    PartText();

    // Forgets any part and waiting line (the start of a pass).
    void Reset();
    // Starts a shown part: `html` renders it, `base64` decodes its body;
    // `charset` is the part's charset parameter; `utf8Out`: rendered text
    // stays UTF-8.
    void BeginPart(bool html, bool base64, std::string_view charset, bool utf8Out);
    // Whether a part is being handled here.
    bool Active() const { return active_; }
    // A body line of the part (quoted-printable already decoded).
    void Line(std::string_view line);
    // The end of the part: the rest of its text becomes waiting lines.
    void EndPart();
    // One line of the import's own, in ASCII.
    void Note(std::string_view text);

    // Whether lines are waiting, and the next one (valid until the next
    // call of any member); false when none is left.
    bool Waiting() const { return read_ < queue_.size(); }
    bool Next(std::string_view &line);
    // The charset of the waiting lines (a MIME name; empty: undeclared).
    std::string_view Charset() const { return charset_; }

  private:
    void Emit(std::string_view line);
    void DecodedByte(char byte);
    void EndDecodedLine();
    void TextLine(std::string_view line);
    void TakeRendered();

    bool active_ = false;
    bool html_ = false;
    bool base64_ = false;
    bool utf8Out_ = false;
    std::string partCharset_;
    std::string charset_;
    std::string decoded_;  // a base64-decoded line being collected
    std::string feed_;
    std::string queue_;  // waiting lines, each ended by "\n"
    size_t read_ = 0;
    HtmlRenderer renderer_;
    TextTranscoder toUtf8_;  // the part's text into UTF-8 for the parser
    TextTranscoder toPart_;  // rendered text back into the part's charset
};

}  // namespace qv
