// mime_content_scan.cpp - Content- header scan and boundary lines of
// imported messages.

#include "import/mime_content_scan.h"

#include <algorithm>
#include <cstring>

#include "common/limits.h"
#include "common/text.h"
#include "import/import_limits.h"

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

void ScanParameters(ContentScan &scan, std::string_view line) {
    constexpr std::string_view kName = "name=\"";
    constexpr std::string_view kBoundary = "boundary=\"";
    constexpr std::string_view kCharset = "charset=";
    // Each parameter has its "=" at most this far from its start, so none
    // begins further than that before the next "=" of the line.
    constexpr size_t kEqualsAt =
        std::max({kName.find('='), kBoundary.find('='), kCharset.find('=')});
    size_t i = 0;
    size_t equals = std::string_view::npos;  // the first "=" at or after i, once searched
    while (i < line.size()) {
        if (equals == std::string_view::npos || equals < i) {
            equals = line.find('=', i);
            if (equals == std::string_view::npos) return;
        }
        if (equals - i > kEqualsAt) i = equals - kEqualsAt;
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
        } else if (StartsWithNoCase(rest, kCharset)) {
            std::string_view value =
                TrimRight(TrimLeft(ValueUpTo(line, i + kCharset.size(), ';', next)));
            // charset="iso-8859-1" is as valid as the bare form; the quotes are
            // not part of the name that CharSetMap is compared with.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = TrimRight(TrimLeft(value.substr(1, value.size() - 2)));
            scan.partCharset = CopyCut(value, kMaxMimeCharset);
            // The message's charset is the first one; once it is known, the
            // rest of the line is searched on as before.
            if (scan.charset.empty()) {
                scan.charset = scan.partCharset;
                i = next;
            } else {
                i++;
            }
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
    partCharset.clear();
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

}  // namespace qv
