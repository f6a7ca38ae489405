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
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/byte_scan.h"
#include "frame/config_kinds.h"
#include "import/import_limits.h"

namespace qv {

// Where the writing run puts the text.  Not used by the counting run.
// The sink gathers text in a block of its own and hands it on in large
// pieces, or writes it straight into room its receiver lends (then the
// text is copied once, from the message into its place in the packet);
// TextPass writes line pieces straight into that block or room.
class TextSink {
  public:
    // Empty lines written with the line that follows them at most.
    static constexpr size_t kMaxHeldInline = 8;
    // Room for the longest piece of text TextPass writes at once: a line
    // piece after its prefix (or after held empty lines) and its CR.
    static constexpr size_t kMinBlock =
        std::max(size_t{3}, kMaxHeldInline) + std::max(kImportBodyWidth, kKludgeFirstWidth) + 1;

    explicit TextSink(size_t blockSize = 64 * 1024);
    virtual ~TextSink() = default;
    TextSink(const TextSink &) = delete;
    TextSink &operator=(const TextSink &) = delete;

    // Bytes of message text (lines already end in CR).
    void Text(std::string_view bytes) {
        if (bytes.size() > size_ - used_) return TextSlow(bytes);
        std::memcpy(block_ + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }
    // Room for `n` (at most kMinBlock) bytes at the end of the text; the
    // bytes written there count once committed.
    char *Reserve(size_t n) {
        if (n > size_ - used_) Refill();
        return block_ + used_;
    }
    void Commit(size_t n) { used_ += n; }
    // Hands the gathered text on (gives lent room back); whatever the
    // receiver is given next comes after it.
    void Drain() {
        if (lent_) return GiveBack();
        if (used_ > 0) Deliver(std::string_view(block_, used_));
        used_ = 0;
    }

    // The informational block at the start of the body.
    virtual void InfoBlock() = 0;
    // Ends the current part with its trailer and starts the next one with
    // its header (the continuation notices are written by TextPass).
    virtual void NextPart() = 0;

  protected:
    // Room lent by the receiver: `size` bytes at `data`.
    struct Room {
        char *data = nullptr;
        size_t size = 0;
    };
    // A sink whose receiver lends it room (Lend) instead of a block of its own.
    struct LentRoom {};
    explicit TextSink(LentRoom) : block_(noRoom_), lent_(true) {}

    // Receives the text in order, in pieces of any size.
    virtual void Deliver(std::string_view bytes) = 0;
    // With lent room only: the receiver keeps the first `used` bytes of the
    // room it lent last (none before the first), then lends room of at
    // least kMinBlock bytes when `again`, else none until asked again.
    virtual Room Lend(size_t /*used*/, bool /*again*/) { return {}; }

  private:
    void TextSlow(std::string_view bytes);
    void Refill();
    void GiveBack() {
        Lend(used_, false);
        block_ = noRoom_;
        size_ = used_ = 0;
    }

    std::unique_ptr<char[]> own_;  // the block of a sink without lent room
    // While no room is lent: empty text is copied to a real place.
    char noRoom_[1] = {};
    char *block_ = nullptr;
    size_t size_ = 0;
    size_t used_ = 0;
    bool lent_ = false;
};

// How long lines are broken: whether eight-bit bytes count as letters (text
// in a national charset or UTF-8, where they are mostly letters), and
// whether pieces end on UTF-8 character boundaries.
struct LineBreaking {
    bool eightBitLetters = false;
    bool utf8 = false;
};

struct TextPassOptions {
    StripKludgesKind strip = StripKludgesKind::No;
    std::string_view truncateText;  // empty: none
    bool ignoredText = false;       // nothing is written or counted
    uint32_t limit = 0;             // bytes per part, already lowered; 0: no split
    LineBreaking breaking;
};

class TextPass {
  public:
    // Starts a message.  `sink` is null for the counting run.
    void Start(const TextPassOptions &options, TextSink *sink);
    // One logical line; `header` when it is a header line (of the message
    // or of a MIME part).
    void Line(std::string_view line, bool header) {
        if (header || !PlainLine(line)) AnyLine(line, header);
    }
    // The common cases of a body line, an ordinary line of text and an
    // empty line within the text: handled when the rarer rules play no
    // part; false (and nothing done) otherwise.
    bool PlainLine(std::string_view line) {
        if (!plainBody_) return false;
        if (line.empty()) {
            if (!textSeen_) return false;
            heldBlankLines_++;
            return true;
        }
        uint64_t before = bytesInPart_ + heldBlankLines_;
        if (line.size() > kImportBodyWidth || heldBlankLines_ > TextSink::kMaxHeldInline ||
            (options_.limit != 0 && before + line.size() + kSplitReserve >= options_.limit))
            return false;
        textSeen_ = true;
        size_t length = heldBlankLines_ + line.size() + 1;
        bytesInPart_ += length;
        if (sink_) {
            char *to = sink_->Reserve(length);
            for (size_t i = 0; i < heldBlankLines_; i++) to[i] = '\r';
            CopyCarried(to + heldBlankLines_, line);
            to[length - 1] = '\r';
            sink_->Commit(length);
        }
        heldBlankLines_ = 0;
        return true;
    }

    // Parts counted (counting run) or written (writing run) so far.
    long Parts() const { return parts_; }
    bool Truncated() const { return truncated_; }
    // Number of message header blocks ended so far.
    int HeaderEnds() const { return headerEnds_; }

    // Breaks `line` into pieces no longer than `firstWidth` (first piece)
    // or `nextWidth` (the others), each ending after the last character
    // that is neither a letter nor a digit among positions 32 to width-1
    // (as `breaking` counts letters and characters), and calls
    // `piece(text, index)` for each.
    template <typename Piece>
    static void BreakLine(std::string_view line, size_t firstWidth, size_t nextWidth,
                          const LineBreaking &breaking, Piece &&piece);

    // Copies `piece` to `to` with each byte 0 and 1 made a blank: a NUL
    // would end the packed message's text early and a 0x01 would turn
    // Internet text into a Fidonet control line.
    static void CopyCarried(char *to, std::string_view piece) {
        if (CopyFindingNulOrSoh(to, piece.data(), piece.size())) BlankNulAndSoh(to, piece.size());
    }

  private:
    static void BlankNulAndSoh(char *text, size_t n);
    void AnyLine(std::string_view line, bool header);
    void UpdatePlainBody() {
        plainBody_ =
            infoWritten_ && !truncated_ && options_.truncateText.empty() && !options_.ignoredText;
    }
    static size_t PieceLength(std::string_view rest, size_t width, const LineBreaking &breaking);
    bool Keep(std::string_view line) const;
    void WriteLine(std::string_view line, bool header);
    void Emit(std::string_view bytes);
    void SplitIfFull(size_t lineLength);

    TextPassOptions options_;
    TextSink *sink_ = nullptr;
    bool textSeen_ = false;
    bool infoWritten_ = false;
    bool truncated_ = false;
    bool plainBody_ = false;  // a body line needs none of the rarer rules
    int headerEnds_ = 0;
    size_t heldBlankLines_ = 0;
    uint64_t bytesInPart_ = 0;
    long parts_ = 1;
};

template <typename Piece>
void TextPass::BreakLine(std::string_view line, size_t firstWidth, size_t nextWidth,
                         const LineBreaking &breaking, Piece &&piece) {
    size_t index = 0;
    size_t width = firstWidth;
    while (line.size() > width) {
        size_t len = PieceLength(line, width, breaking);
        piece(line.substr(0, len), index++);
        line.remove_prefix(len);
        width = nextWidth;
    }
    piece(line, index);
}

}  // namespace qv
