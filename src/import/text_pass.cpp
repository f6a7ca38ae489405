// text_pass.cpp - line rules, line breaking and splitting of import text.

#include "import/text_pass.h"

#include <cstring>

#include "common/text.h"
#include "import/import_limits.h"
#include "mime/utf8_text.h"

namespace qv {

namespace {

// Both notices are written by SplitIfFull straight to the sink and never enter bytesInPart_.
constexpr std::string_view kContinuedIn = "\r[continued in next message]\r";
constexpr std::string_view kContinuedFrom = "[continued from previous message]\r\r";

}  // namespace

TextSink::TextSink(size_t blockSize)
    : own_(std::make_unique_for_overwrite<char[]>(std::max(blockSize, kMinBlock))),
      block_(own_.get()),
      size_(std::max(blockSize, kMinBlock)) {}

// Takes text that does not fit the rest of the block. Draining first keeps the order; after that,
// lent room is given back, so the bytes go to Deliver, while a sink with its own block gathers
// them there unless they would fill it.
void TextSink::TextSlow(std::string_view bytes) {
    Drain();
    if (lent_ || bytes.size() >= size_) {
        Deliver(bytes);
        return;
    }
    std::memcpy(block_, bytes.data(), bytes.size());
    used_ = bytes.size();
}

// Makes room for Reserve. An own block is simply emptied; lent room is exchanged, with used_
// telling the receiver how much of the old room to keep.
void TextSink::Refill() {
    if (!lent_) return Drain();
    Room room = Lend(used_, true);
    block_ = room.data;
    size_ = room.size;
    used_ = 0;
}

void TextPass::BlankNulAndSoh(char *text, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (text[i] == '\0' || text[i] == '\x01') text[i] = ' ';
}

void TextPass::Start(const TextPassOptions &options, TextSink *sink) {
    options_ = options;
    sink_ = sink;
    textSeen_ = false;
    infoWritten_ = false;
    truncated_ = false;
    headerEnds_ = 0;
    heldBlankLines_ = 0;
    bytesInPart_ = 0;
    parts_ = 1;
    // With infoWritten_ just cleared this turns PlainLine off, so the first lines go through
    // AnyLine and the info block gets its place.
    UpdatePlainBody();
}

size_t TextPass::PieceLength(std::string_view rest, size_t width, const LineBreaking &breaking) {
    // BreakLine calls this only for text longer than `width`, so rest[i + 1] below exists. With
    // width 78, a blank at position 70 and only letters after it, the result is 71: the blank
    // stays at the end of its piece.
    for (size_t i = width; i-- > kBreakSearchFrom;) {
        char c = rest[i];
        if (IsAsciiAlnum(c) || (breaking.eightBitLetters && static_cast<unsigned char>(c) >= 0x80))
            continue;
        // Never after the first byte of a UTF-8 character.
        if (breaking.utf8 && (static_cast<unsigned char>(rest[i + 1]) & 0xC0) == 0x80) continue;
        return i + 1;
    }
    return CharacterCutLength(rest, width, breaking.utf8);
}

bool TextPass::Keep(std::string_view line) const {
    // Header lines of one or two bytes are dropped even when StripKludges is No.
    if (line.size() <= 2) return false;
    switch (options_.strip) {
        case StripKludgesKind::No:
            return true;
        case StripKludgesKind::Yes:
            return false;
        case StripKludgesKind::Some:
            return !StartsWithNoCase(line, "Received:") && !StartsWithNoCase(line, "Path:") &&
                   !StartsWithNoCase(line, "References:");
    }
    return true;
}

void TextPass::Emit(std::string_view bytes) {
    if (sink_) sink_->Text(bytes);
}

void TextPass::SplitIfFull(size_t lineLength) {
    // An empty part takes any line, however long, so a split never leaves a part without text.
    if (options_.limit == 0 || bytesInPart_ == 0) return;
    if (bytesInPart_ + lineLength + kSplitReserve < options_.limit) return;
    parts_++;
    bytesInPart_ = 0;
    // The counting run stops here, having counted the part by the same test as the writing run.
    if (!sink_) return;
    sink_->Text(kContinuedIn);
    sink_->NextPart();
    sink_->Text(kContinuedFrom);
}

void TextPass::WriteLine(std::string_view line, bool header) {
    size_t first = header ? kKludgeFirstWidth : kImportBodyWidth;
    size_t next = header ? kKludgeNextWidth : kImportBodyWidth;
    if (!sink_) {
        // The counting run needs only the sizes.
        BreakLine(line, first, next, options_.breaking, [&](std::string_view piece, size_t index) {
            // Must add up to what the writing branch commits, or the two runs would split at
            // different lines. A first header piece of 78 counts 80 (0x01 and CR), a later one of
            // 76 also 80 (0x01, two blanks and CR).
            bytesInPart_ += piece.size() + 1 + (header ? (index == 0 ? 1 : 3) : 0);
        });
        return;
    }
    BreakLine(line, first, next, options_.breaking, [&](std::string_view piece, size_t index) {
        // Prefix, piece and CR go straight into the sink's block.
        std::string_view prefix = header ? (index == 0 ? "\x01" : "\x01  ") : "";
        size_t length = prefix.size() + piece.size() + 1;
        char *to = sink_->Reserve(length);
        std::memcpy(to, prefix.data(), prefix.size());
        CopyCarried(to + prefix.size(), piece);
        to[length - 1] = '\r';
        sink_->Commit(length);
        bytesInPart_ += length;
    });
}

void TextPass::AnyLine(std::string_view line, bool header) {
    if (truncated_) return;
    // The password line leaves before it can touch any state, so it reaches neither the text nor
    // the count.
    if (header && StartsWithNoCase(line, "X-MailPassword:")) return;
    if (line.empty()) {
        // An empty line after body text may be a trailing one, so it is only counted until more
        // text follows. Any other empty line counts as a header end.
        if (!header && textSeen_) {
            heldBlankLines_++;
        } else {
            headerEnds_++;
            textSeen_ = false;
        }
        return;
    }
    // The first line with text after a header end brings the info block, in front of everything
    // else of the body. The flag is set without a sink too, so both runs take the same path.
    if (!infoWritten_ && headerEnds_ >= 1) {
        infoWritten_ = true;
        UpdatePlainBody();
        if (sink_ && !options_.ignoredText) sink_->InfoBlock();
    }
    if (!header && !options_.truncateText.empty() &&
        line.find(options_.truncateText) != std::string_view::npos) {
        // The matching line itself is not written, and empty lines held before it are lost with
        // it.
        truncated_ = true;
        UpdatePlainBody();
        return;
    }
    if (!header) textSeen_ = true;
    if (options_.ignoredText) return;
    // The held lines are written before the split test, so they stay in the part that is ending.
    for (; heldBlankLines_ > 0; heldBlankLines_--) {
        Emit("\r");
        bytesInPart_++;
    }
    if (header && !Keep(line)) return;
    SplitIfFull(line.size());
    WriteLine(line, header);
}

}  // namespace qv
