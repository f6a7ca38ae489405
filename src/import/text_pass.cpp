// text_pass.cpp - line rules, line breaking and splitting of import text.

#include "import/text_pass.h"

#include <cstring>

#include "common/limits.h"
#include "common/text.h"

namespace qv {

namespace {

constexpr std::string_view kContinuedIn = "\r[continued in next message]\r";
constexpr std::string_view kContinuedFrom = "[continued from previous message]\r\r";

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
        std::string_view prefix = header ? (index == 0 ? "\x01" : "\x01  ") : "";
        bytesInPart_ += prefix.size() + piece.size() + 1;
        // A NUL would end the packed message's text early and a 0x01 would
        // turn Internet text into a Fidonet control line: both become blanks.
        if (!std::memchr(piece.data(), '\0', piece.size()) &&
            !std::memchr(piece.data(), '\x01', piece.size())) {
            if (!prefix.empty()) sink_->Text(prefix);
            sink_->Text(piece);
            sink_->Text("\r");
            return;
        }
        clean_.assign(prefix);
        size_t from = clean_.size();
        clean_.append(piece);
        for (size_t i = from; i < clean_.size(); i++)
            if (clean_[i] == '\0' || clean_[i] == '\x01') clean_[i] = ' ';
        clean_.push_back('\r');
        sink_->Text(clean_);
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
