// text_pass.cpp - line rules, line breaking and splitting of import text.

#include "import/text_pass.h"

#include <cstring>

#include "common/limits.h"
#include "common/text.h"

namespace qv {

namespace {

constexpr std::string_view kContinuedIn = "\r[continued in next message]\r";
constexpr std::string_view kContinuedFrom = "[continued from previous message]\r\r";

// Copies `piece` to `to` with each byte 0 and 1 made a blank: a NUL would
// end the packed message's text early and a 0x01 would turn Internet text
// into a Fidonet control line.  Eight bytes at a time; the rare line that
// holds such a byte is mended afterwards.
void CopyCarried(char *to, std::string_view piece) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const char *from = piece.data();
    size_t n = piece.size();
    uint64_t found = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, from + i, 8);
        std::memcpy(to + i, &word, 8);
        // Some byte is below 2 exactly when this leaves a high bit set.
        found |= (word - 2 * kOnes) & ~word & kHigh;
    }
    for (; i < n; i++) {
        to[i] = from[i];
        if (static_cast<unsigned char>(from[i]) <= 1) found = 1;
    }
    if (!found) return;
    for (i = 0; i < n; i++)
        if (to[i] == '\0' || to[i] == '\x01') to[i] = ' ';
}

}  // namespace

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
}

size_t TextPass::PieceLength(std::string_view rest, size_t width) {
    for (size_t i = width; i-- > kBreakSearchFrom;)
        if (!IsAsciiAlnum(rest[i])) return i + 1;
    return width;
}

bool TextPass::Keep(std::string_view line) const {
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
    if (options_.limit == 0 || bytesInPart_ == 0) return;
    if (bytesInPart_ + lineLength + kSplitReserve < options_.limit) return;
    parts_++;
    bytesInPart_ = 0;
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
        BreakLine(line, first, next, [&](std::string_view piece, size_t index) {
            bytesInPart_ += piece.size() + 1 + (header ? (index == 0 ? 1 : 3) : 0);
        });
        return;
    }
    BreakLine(line, first, next, [&](std::string_view piece, size_t index) {
        // Prefix, piece and CR go to the sink in one piece of text.
        std::string_view prefix = header ? (index == 0 ? "\x01" : "\x01  ") : "";
        char *to = lineOut_.data();
        std::memcpy(to, prefix.data(), prefix.size());
        CopyCarried(to + prefix.size(), piece);
        size_t length = prefix.size() + piece.size();
        to[length++] = '\r';
        bytesInPart_ += length;
        sink_->Text(std::string_view(to, length));
    });
}

void TextPass::Line(std::string_view line, bool header) {
    if (truncated_) return;
    if (header && StartsWithNoCase(line, "X-MailPassword:")) return;
    if (line.empty()) {
        if (!header && textSeen_) {
            heldBlankLines_++;
        } else {
            headerEnds_++;
            textSeen_ = false;
        }
        return;
    }
    if (!infoWritten_ && headerEnds_ >= 1) {
        infoWritten_ = true;
        if (sink_ && !options_.ignoredText) sink_->InfoBlock();
    }
    if (!header && !options_.truncateText.empty() &&
        line.find(options_.truncateText) != std::string_view::npos) {
        truncated_ = true;
        return;
    }
    if (!header) textSeen_ = true;
    if (options_.ignoredText) return;
    for (; heldBlankLines_ > 0; heldBlankLines_--) {
        Emit("\r");
        bytesInPart_++;
    }
    if (header && !Keep(line)) return;
    SplitIfFull(line.size());
    WriteLine(line, header);
}

}  // namespace qv
