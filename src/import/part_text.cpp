// part_text.cpp - base64 text parts, rendered HTML parts and notes.

#include "import/part_text.h"

#include "import/attachment_codecs.h"
#include "import/import_limits.h"
#include "mime/charset_names.h"

namespace qv {

namespace {

constexpr std::string_view kUtf8 = "UTF-8";

}  // namespace

PartText::PartText() {
    decoded_.reserve(kMaxMessageLine);
    feed_.reserve(kMaxMessageLine + 1);
    toUtf8_.SetTarget(kUtf8);
}

void PartText::Reset() {
    active_ = false;
    queue_.clear();
    read_ = 0;
    decoded_.clear();
    charset_.clear();
}

void PartText::BeginPart(bool html, bool base64, std::string_view charset, bool utf8Out) {
    active_ = true;
    html_ = html;
    base64_ = base64;
    utf8Out_ = utf8Out;
    partCharset_.assign(charset);
    decoded_.clear();
    if (!html_) {
        charset_.assign(charset);
        return;
    }
    // Rendered text goes back into a declared charset other than UTF-8
    // (when iconv knows it); otherwise it stays UTF-8.
    bool back = !utf8Out_ && !IsUndeclaredCharset(charset) && !SameCharsetName(charset, kUtf8) &&
                toPart_.SetTarget(IconvCharsetName(charset));
    if (!back) toPart_.SetTarget("");
    charset_.assign(back ? charset : kUtf8);
    renderer_.Start();
}

void PartText::Emit(std::string_view line) {
    if (read_ == queue_.size()) {
        queue_.clear();
        read_ = 0;
    }
    queue_.append(line).push_back('\n');
}

void PartText::TakeRendered() {
    std::string_view line;
    while (renderer_.NextLine(line)) Emit(toPart_.Active() ? toPart_.Line(line, kUtf8) : line);
}

void PartText::TextLine(std::string_view line) {
    if (!html_) {
        Emit(line);
        return;
    }
    feed_.assign(toUtf8_.Line(line, partCharset_));
    feed_.push_back('\n');
    renderer_.Feed(feed_);
    TakeRendered();
}

void PartText::EndDecodedLine() {
    // As the line reader hands body lines on: without trailing blanks and CR.
    size_t end = decoded_.size();
    while (end > 0 && (decoded_[end - 1] == ' ' || decoded_[end - 1] == '\r')) end--;
    decoded_.resize(end);
    TextLine(decoded_);
    decoded_.clear();
}

void PartText::DecodedByte(char byte) {
    if (byte == '\n') return EndDecodedLine();
    decoded_.push_back(byte == '\0' ? ' ' : byte);
    if (decoded_.size() >= kMaxMessageLine - 1) {
        // A longer line goes on in pieces, as the line reader hands it on.
        TextLine(decoded_);
        decoded_.clear();
    }
}

void PartText::Line(std::string_view line) {
    if (base64_) {
        if (!line.empty() && Base64Value(line.front()) >= 0) {
            DecodeBase64Line(line, Base64ByteCount(line),
                             [this](unsigned byte) { DecodedByte(static_cast<char>(byte)); });
            if (!line.ends_with("==")) return;
        }
        // The base64 text has ended: what follows is text as it stands.
        base64_ = false;
        if (!decoded_.empty()) EndDecodedLine();
        if (line.empty() || Base64Value(line.front()) >= 0) return;
    }
    TextLine(line);
}

void PartText::EndPart() {
    if (!active_) return;
    if (!decoded_.empty()) EndDecodedLine();
    if (html_) {
        renderer_.Finish();
        TakeRendered();
    }
    active_ = false;
}

void PartText::Note(std::string_view text) {
    charset_.clear();
    Emit(text);
}

bool PartText::Next(std::string_view &line) {
    if (read_ >= queue_.size()) return false;
    size_t end = queue_.find('\n', read_);
    line = std::string_view(queue_).substr(read_, end - read_);
    read_ = end + 1;
    return true;
}

}  // namespace qv
