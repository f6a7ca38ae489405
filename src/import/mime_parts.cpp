// mime_parts.cpp - the nested MIME parts of an imported message and their roles.

#include "import/mime_parts.h"

#include "common/limits.h"
#include "common/text.h"
#include "import/import_limits.h"

namespace qv {

namespace {

// Splits a message into a tree of MIME parts and gives each a role that tells how it is to be
// shown. An outline pass (BeginPass(true)) feeds header lines, HeaderEnd and body lines through
// here, recording type, size and nesting; FinishOutline then walks the tree and sets the roles. A
// later BeginPass(false) over the same lines numbers the parts in the same order, so that current_
// finds each part's stored role. The stack frames_ holds the multiparts still open, and HeaderEnd
// must follow each part's header, since it is what pushes them.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsAsciiSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsAsciiSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Calls `take(name, value)` for each parameter of a header value after its
// first word: "; name=value" or "; name="quoted value"".
template <typename Take>
void ForEachParameter(std::string_view value, Take &&take) {
    // Each round starts with i on a ";". A parameter without "=" is stepped over: in "text/html;
    // inline; charset=x" the search from 10 stops at the ";" at 17, and the next round reads
    // "charset".
    size_t i = value.find(';');
    while (i != std::string_view::npos && i < value.size()) {
        i++;
        size_t eq = value.find_first_of("=;", i);
        if (eq == std::string_view::npos) return;
        if (value[eq] == ';') {
            i = eq;
            continue;
        }
        std::string_view name = TrimBlanks(value.substr(i, eq - i));
        size_t at = eq + 1;
        while (at < value.size() && IsAsciiSpace(value[at])) at++;
        std::string text;
        if (at < value.size() && value[at] == '"') {
            // Inside quotes a ";" is data and a backslash keeps the next character literally, so
            // "a\"b;c" gives a"b;c. The next ";" is searched for only after the closing quote; a
            // missing one ends the value, and the loop, at the end of the line.
            for (at++; at < value.size() && value[at] != '"'; at++) {
                if (value[at] == '\\' && at + 1 < value.size()) at++;
                text.push_back(value[at]);
            }
            i = value.find(';', at);
        } else {
            size_t end = value.find(';', at);
            text.assign(TrimBlanks(value.substr(at, end == std::string_view::npos ? end : end - at)));
            i = end;
        }
        take(name, text);
    }
}

// A file name parameter, also in its RFC 2231 forms ("name*", "filename*0*").
bool IsFileNameParameter(std::string_view name) {
    return EqualsNoCase(name, "name") || EqualsNoCase(name, "filename") ||
           StartsWithNoCase(name, "name*") || StartsWithNoCase(name, "filename*");
}

}  // namespace

// NewPart and HeaderEnd keep to these two limits, so neither vector has to reallocate while a
// message is read.
MimeParts::MimeParts() {
    parts_.reserve(kMaxMimeParts);
    frames_.reserve(kMaxMimeDepth);
}

void MimeParts::StartMessage() {
    decided_ = false;
    rendersHtml_ = false;
    parts_.clear();
    children_.clear();
}

void MimeParts::BeginPass(bool outline) {
    outline_ = outline;
    frames_.clear();
    // Index 0 is the message itself; parts found by boundary lines are numbered from 1.
    current_ = 0;
    next_ = 1;
    if (outline_) {
        StartMessage();
        parts_.emplace_back();
        children_.emplace_back();
    }
    role_ = !outline_ && decided_ ? parts_[0].role : PartRole::Plain;
}

// A negative current_ means a part past kMaxMimeParts, which lives in scratch_ until the next part
// replaces it. Null means that a later pass runs without an outline, when parts_ is empty.
MimeParts::Part *MimeParts::Current() {
    if (current_ < 0) return &scratch_;
    return static_cast<size_t>(current_) < parts_.size() ? &parts_[current_] : nullptr;
}

const MimeParts::Part *MimeParts::Current() const {
    return const_cast<MimeParts *>(this)->Current();
}

void MimeParts::NewPart(int parent) {
    // The number is used up even when the part isn't stored, which keeps the numbering equal in
    // all passes.
    int index = next_++;
    if (outline_ && static_cast<size_t>(index) < kMaxMimeParts) {
        parts_.emplace_back();
        parts_.back().parent = parent;
        children_.emplace_back();
        if (parent >= 0) children_[parent].push_back(index);
    }
    current_ = static_cast<size_t>(index) < parts_.size() ? index : -1;
    if (current_ < 0) scratch_ = Part{};
    role_ = current_ >= 0 && !outline_ ? parts_[current_].role : PartRole::Plain;
}

void MimeParts::HeaderLine(std::string_view line) {
    // Later passes know the parts from the outline; only parts past the
    // limit are read again.
    if (!outline_ && current_ >= 0) return;
    Part *part = Current();
    if (part == nullptr) return;
    constexpr std::string_view kType = "Content-Type:";
    constexpr std::string_view kDisposition = "Content-Disposition:";
    // Only the first Content-Type of a part counts. The type is stored in lower case because it is
    // compared exactly from here on.
    if (StartsWithNoCase(line, kType) && !part->typeSeen) {
        part->typeSeen = true;
        std::string_view value = TrimBlanks(line.substr(kType.size()));
        std::string_view type = TrimBlanks(value.substr(0, value.find(';')));
        part->mediaType = CopyCut(type, kMaxMediaType);
        for (char &c : part->mediaType) c = ToLowerAscii(c);
        part->multipart = part->mediaType.starts_with("multipart/");
        part->alternative = part->mediaType == "multipart/alternative";
        ForEachParameter(value, [&](std::string_view name, const std::string &text) {
            if (EqualsNoCase(name, "boundary") && part->boundary.empty())
                part->boundary = CopyCut(text, kMaxBoundary);
            else if (IsFileNameParameter(name))
                part->attachment = true;
        });
    } else if (StartsWithNoCase(line, kDisposition)) {
        std::string_view value = TrimBlanks(line.substr(kDisposition.size()));
        if (StartsWithNoCase(value, "attachment")) part->attachment = true;
        ForEachParameter(value, [&](std::string_view name, const std::string &) {
            if (IsFileNameParameter(name)) part->attachment = true;
        });
    }
}

PartRole MimeParts::HeaderEnd() {
    Part *part = Current();
    if (part == nullptr) return role_ = PartRole::Plain;
    if (outline_ || current_ < 0) {
        // A multipart without a boundary, or nested too deep, is one part.
        if (part->multipart && (part->boundary.empty() || frames_.size() >= kMaxMimeDepth))
            part->multipart = part->alternative = false;
    }
    // Body lines are matched against this frame from now on. A part past the limit pushes -1, so
    // its children get no parent.
    if (part->multipart) frames_.push_back({part->boundary, current_});
    if (current_ < 0) return role_ = part->multipart ? PartRole::Container : PartRole::Plain;
    return role_ = outline_ ? PartRole::Plain : part->role;
}

// Reads what HeaderEnd settled for part 0: a multipart without a usable boundary no longer counts
// as one here.
bool MimeParts::NeedsOutline() const {
    return !parts_.empty() && (parts_[0].multipart || parts_[0].mediaType == "text/html");
}

PartBoundary MimeParts::BodyLine(std::string_view line, uint64_t bytes) {
    if (line.size() >= 2 && line[0] == '-' && line[1] == '-' && !frames_.empty()) {
        std::string_view rest = line.substr(2);
        // Innermost first. With A open and B inside it, "--B--" leaves A open and makes B's
        // multipart current again, "--A" drops B and starts a new child of A, and "--A--" empties
        // the stack and returns End.
        for (size_t i = frames_.size(); i-- > 0;) {
            const std::string &boundary = frames_[i].boundary;
            if (!rest.starts_with(boundary)) continue;
            int multipart = frames_[i].part;
            // A boundary of an outer multipart also ends the inner ones.
            if (rest.substr(boundary.size()).starts_with("--")) {
                frames_.resize(i);
                if (frames_.empty()) return PartBoundary::End;
                current_ = multipart;
                role_ = PartRole::Container;  // its epilogue
                return PartBoundary::Closing;
            }
            frames_.resize(i + 1);
            NewPart(multipart);
            return PartBoundary::Part;
        }
    }
    // Sizes are gathered in the outline pass only, and boundary lines are not counted, as they
    // have returned above.
    if (outline_ && current_ >= 0) {
        Part &part = parts_[current_];
        part.bytes += bytes;
        if (!line.empty()) part.hasText = true;
    }
    return PartBoundary::None;
}

// Makes the same prefix comparison as BodyLine but leaves the stack alone, so a line can be tested
// before it is handed in.
bool MimeParts::IsBoundary(std::string_view line) const {
    if (line.size() < 2 || line[0] != '-' || line[1] != '-') return false;
    for (const Frame &frame : frames_)
        if (line.substr(2).starts_with(frame.boundary)) return true;
    return false;
}

uint64_t MimeParts::PartBytes() const {
    const Part *part = Current();
    return part != nullptr ? part->bytes : 0;
}

bool MimeParts::IsPlainText(const Part &part) {
    return !part.attachment && (part.mediaType.empty() || part.mediaType == "text/plain");
}

bool MimeParts::IsHtml(const Part &part) {
    return !part.attachment && part.mediaType == "text/html";
}

// What a part would contribute as text. An empty plain part counts as None, so it can't win over
// an HTML alternative; a multipart other than alternative takes the kind of its first child that
// has one.
MimeParts::TextKind MimeParts::KindOf(int index) const {
    const Part &part = parts_[index];
    if (!part.multipart) {
        if (IsPlainText(part)) return part.hasText ? TextKind::Plain : TextKind::None;
        return IsHtml(part) ? TextKind::Html : TextKind::None;
    }
    if (part.alternative) {
        int best = BestAlternative(index);
        return best < 0 ? TextKind::None : KindOf(best);
    }
    for (int child : children_[index]) {
        TextKind kind = KindOf(child);
        if (kind != TextKind::None) return kind;
    }
    return TextKind::None;
}

// The first plain child wins wherever it stands; otherwise the first HTML child, or -1 when no
// child has text.
int MimeParts::BestAlternative(int index) const {
    int html = -1;
    for (int child : children_[index]) {
        TextKind kind = KindOf(child);
        if (kind == TextKind::Plain) return child;
        if (kind == TextKind::Html && html < 0) html = child;
    }
    return html;
}

// Only the top of an omitted subtree gets the note. If plain text wins over a multipart/related
// holding HTML and an image, the related part becomes OmittedNote and both its children Omitted,
// giving one note instead of three.
void MimeParts::Decide(int index, bool omitted, bool note) {
    Part &part = parts_[index];
    if (omitted) {
        part.role = note ? PartRole::OmittedNote : PartRole::Omitted;
        for (int child : children_[index]) Decide(child, true, false);
        return;
    }
    if (part.multipart) {
        part.role = PartRole::Container;
        // With nothing chosen (-1) no child is omitted, so an alternative of, say, two images
        // keeps both.
        int chosen = part.alternative ? BestAlternative(index) : -1;
        for (int child : children_[index]) Decide(child, chosen >= 0 && child != chosen, true);
        return;
    }
    if (IsPlainText(part)) {
        part.role = PartRole::Text;
    } else if (IsHtml(part)) {
        // A part of exactly kMaxHtmlPart bytes is still rendered; the size is the sum of the byte
        // counts given to BodyLine.
        part.role = part.bytes > kMaxHtmlPart ? PartRole::HtmlTooLarge : PartRole::Html;
        if (part.role == PartRole::Html) rendersHtml_ = true;
    } else {
        part.role = PartRole::Plain;
    }
}

// Must run before the later passes: until decided_ is set, BeginPass starts the message itself as
// Plain.
void MimeParts::FinishOutline() {
    rendersHtml_ = false;
    if (!parts_.empty()) Decide(0, false, false);
    decided_ = true;
    outline_ = false;
}

std::string MimeParts::OmittedNoteText() const {
    std::string what = "text/plain";
    if (current_ >= 0 && static_cast<size_t>(current_) < parts_.size()) {
        // Asks for the kind, not the media type, so a multipart/related around HTML is also
        // reported as "[HTML alternative omitted]".
        if (KindOf(current_) == TextKind::Html)
            what = "HTML";
        else if (!parts_[current_].mediaType.empty())
            what = parts_[current_].mediaType;
    }
    return "[" + what + " alternative omitted]";
}

}  // namespace qv
