// mime_content_scan.cpp - Content- header scan, boundary lines and
// quoted-printable decoding of imported messages.

#include "import/mime_content_scan.h"

#include <cstring>

#include "common/limits.h"
#include "common/text.h"

namespace qv {

namespace {

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsAsciiSpace(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsAsciiSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The text from `from` up to (not including) the next `stop`, or to the end.
std::string_view ValueUpTo(std::string_view line, size_t from, char stop, size_t &next) {
    size_t end = line.find(stop, from);
    if (end == std::string_view::npos) {
        next = line.size();
        return line.substr(from);
    }
    next = end + 1;
    return line.substr(from, end - from);
}

int HexValue(char c) {
    if (IsAsciiDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void ScanParameters(ContentScan &scan, std::string_view line) {
    constexpr std::string_view kName = "name=\"";
    constexpr std::string_view kBoundary = "boundary=\"";
    constexpr std::string_view kCharset = "charset=";
    size_t i = 0;
    while (i < line.size()) {
        // Only an n, b or c can begin a parameter looked for.
        char first = ToLowerAscii(line[i]);
        if (first != 'n' && first != 'b' && first != 'c') {
            i++;
            continue;
        }
        std::string_view rest = line.substr(i);
        size_t next = 0;
        if (StartsWithNoCase(rest, kName)) {
            // "filename=" ends in the same text, so it is found here as well.
            std::string_view value = ValueUpTo(line, i + kName.size(), '"', next);
            scan.attachName = CopyCut(TrimRight(TrimLeft(value)), kMaxAttachName);
            i = next;
        } else if (scan.boundary.empty() && StartsWithNoCase(rest, kBoundary)) {
            std::string_view value = ValueUpTo(line, i + kBoundary.size(), '"', next);
            scan.boundary = CopyCut(TrimRight(value), kMaxBoundary);
            i = next;
        } else if (scan.charset.empty() && StartsWithNoCase(rest, kCharset)) {
            std::string_view value =
                TrimRight(TrimLeft(ValueUpTo(line, i + kCharset.size(), ';', next)));
            // charset="iso-8859-1" is as valid as the bare form; the quotes are
            // not part of the name that CharSetMap is compared with.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = TrimRight(TrimLeft(value.substr(1, value.size() - 2)));
            scan.charset = CopyCut(value, kMaxMimeCharset);
            i = next;
        } else {
            i++;
        }
    }
}

}  // namespace

void ContentScan::Reset() {
    boundary.clear();
    attachName.clear();
    charset.clear();
    contentType.clear();
    transferEncoding.clear();
    scanning = false;
    base64 = false;
    quotedPrintable = false;
}

void ScanContentLine(ContentScan &scan, std::string_view line) {
    constexpr std::string_view kType = "Content-Type:";
    constexpr std::string_view kEncoding = "Content-Transfer-Encoding:";
    // Most lines are neither in nor at the start of a Content- block: one
    // byte tells.
    if (!scan.scanning && (line.empty() || ToLowerAscii(line[0]) != 'c')) return;
    if (StartsWithNoCase(line, "Content-")) scan.scanning = true;
    if (!scan.scanning) return;
    ScanParameters(scan, line);
    if (StartsWithNoCase(line, kType)) {
        if (scan.contentType.empty())
            scan.contentType = CopyCut(TrimRight(TrimLeft(line.substr(kType.size()))), kMaxText);
    } else if (StartsWithNoCase(line, kEncoding)) {
        std::string_view value = line.substr(kEncoding.size());
        scan.quotedPrintable = false;
        if (scan.transferEncoding.empty())
            scan.transferEncoding = CopyCut(TrimRight(TrimLeft(value)), kMaxText);
        if (FindNoCase(value, "base64") != std::string_view::npos)
            scan.base64 = true;
        else if (FindNoCase(value, "quoted-printable") != std::string_view::npos)
            scan.quotedPrintable = true;
    }
}

BoundaryKind MatchBoundary(std::string_view boundary, std::string_view line) {
    if (boundary.empty() || line.size() < 2 + boundary.size()) return BoundaryKind::None;
    if (line.substr(0, 2) != "--" || line.substr(2, boundary.size()) != boundary)
        return BoundaryKind::None;
    return line.substr(2 + boundary.size()).starts_with("--") ? BoundaryKind::Closing
                                                              : BoundaryKind::Part;
}

void DecodeQuotedPrintable(std::string_view line, std::string &out) {
    const void *eq = std::memchr(line.data(), '=', line.size());
    if (!eq) {
        out.assign(line);
        return;
    }
    DecodeQuotedPrintable(line, out, static_cast<size_t>(static_cast<const char *>(eq) - line.data()));
}

void DecodeQuotedPrintable(std::string_view line, std::string &out, size_t firstEquals) {
    // The line is copied whole and decoded in place: the text between two
    // "=" is moved in one piece, and a decoded line is never longer.
    out.assign(line);
    char *p = out.data();
    const char *end = p + out.size();
    char *eq = p + firstEquals;
    char *w = eq;
    const char *r = eq;
    while (r < end) {
        // `r` stands on an "=".
        int high = r + 2 < end ? HexValue(r[1]) : -1;
        int low = high >= 0 ? HexValue(r[2]) : -1;
        if (low >= 0) {
            char byte = static_cast<char>(high * 16 + low);
            *w++ = byte == '\0' ? ' ' : byte;
            r += 3;
        } else {
            *w++ = *r++;
        }
        const char *next =
            static_cast<const char *>(std::memchr(r, '=', static_cast<size_t>(end - r)));
        if (!next) next = end;
        size_t span = static_cast<size_t>(next - r);
        std::memmove(w, r, span);
        w += span;
        r = next;
    }
    out.resize(static_cast<size_t>(w - p));
}

}  // namespace qv
