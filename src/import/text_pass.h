// text_pass.h - TextPass: the rules by which the lines of an imported
// message become the text of one or more packed Fidonet messages: header
// lines as kludge lines broken at 78/76 characters, body lines broken at
// 255, empty lines held back and dropped at the start and the end of the
// text, the truncate text of a mailing list, the StripKludges filter, and
// the split of a long message into parts against the import limit.
// The same object serves the counting run (no sink: only the parts are
// counted) and the writing run, so the part count always equals the number
// of parts written.  Prints nothing.

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/limits.h"
#include "frame/gateway_config.h"

namespace qv {

// Where the writing run puts the text.  Not used by the counting run.
class TextSink {
  public:
    virtual ~TextSink() = default;
    // Bytes of message text (lines already end in CR).
    virtual void Text(std::string_view bytes) = 0;
    // The informational block at the start of the body.
    virtual void InfoBlock() = 0;
    // Ends the current part with its trailer and starts the next one with
    // its header (the continuation notices are written by TextPass).
    virtual void NextPart() = 0;
};

struct TextPassOptions {
    StripKludgesKind strip = StripKludgesKind::No;
    std::string_view truncateText;  // empty: none
    bool ignoredText = false;       // nothing is written or counted
    uint32_t limit = 0;             // bytes per part, already lowered; 0: no split
};

class TextPass {
  public:
    // Starts a message.  `sink` is null for the counting run.
    void Start(const TextPassOptions &options, TextSink *sink);
    // One logical line; `header` when it is a header line (of the message
    // or of a MIME part).
    void Line(std::string_view line, bool header);

    // Parts counted (counting run) or written (writing run) so far.
    long Parts() const { return parts_; }
    bool Truncated() const { return truncated_; }
    // Number of message header blocks ended so far.
    int HeaderEnds() const { return headerEnds_; }

    // Breaks `line` into pieces no longer than `firstWidth` (first piece)
    // or `nextWidth` (the others), each ending after the last character
    // that is neither a letter nor a digit among positions 32 to width-1,
    // and calls `piece(text, index)` for each.
    template <typename Piece>
    static void BreakLine(std::string_view line, size_t firstWidth, size_t nextWidth,
                          Piece &&piece);

  private:
    static size_t PieceLength(std::string_view rest, size_t width);
    bool Keep(std::string_view line) const;
    void WriteLine(std::string_view line, bool header);
    void Emit(std::string_view bytes);
    void SplitIfFull(size_t lineLength);

    TextPassOptions options_;
    TextSink *sink_ = nullptr;
    bool textSeen_ = false;
    bool infoWritten_ = false;
    bool truncated_ = false;
    int headerEnds_ = 0;
    size_t heldBlankLines_ = 0;
    uint64_t bytesInPart_ = 0;
    long parts_ = 1;
    // One written line piece: its prefix (at most 0x01 and two blanks), the
    // piece and its CR.
    std::array<char, 3 + std::max(kImportBodyWidth, kKludgeFirstWidth) + 1> lineOut_;
};

template <typename Piece>
void TextPass::BreakLine(std::string_view line, size_t firstWidth, size_t nextWidth,
                         Piece &&piece) {
    size_t index = 0;
    size_t width = firstWidth;
    while (line.size() > width) {
        size_t len = PieceLength(line, width);
        piece(line.substr(0, len), index++);
        line.remove_prefix(len);
        width = nextWidth;
    }
    piece(line, index);
}

}  // namespace qv
