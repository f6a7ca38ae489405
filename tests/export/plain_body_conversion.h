// plain_body_conversion.h - the text conversion of an exported message
// done the plain way, a piece at a time through ReadTextLine, going back
// with Seek: what ScanBody and ConvertBody must write, byte for byte,
// however they read the buffer.  For the identity test and the fuzz
// target that compare the two; no transcoding (lines go as they are).

#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "common/byte_scan.h"
#include "common/text.h"
#include "export/body_conversion.h"
#include "export/export_limits.h"
#include "export/fido_stream.h"

namespace qvplain {

inline bool IsKludge(std::string_view piece) { return !piece.empty() && piece[0] == '\x01'; }

inline bool IsTearLine(std::string_view piece) {
    return piece.starts_with("---") && (piece.size() == 3 || piece[3] == ' ');
}

inline bool IsOriginLine(std::string_view piece) { return piece.starts_with(" * Origin:"); }

inline bool IsViaLine(std::string_view piece) {
    return piece.size() >= 5 && piece[0] == '\x01' && qv::StartsWithNoCase(piece.substr(1), "Via ");
}

inline bool QuoteMarker(std::string_view piece, std::string &marker) {
    size_t gt = piece.substr(0, qv::kQuoteMarkSpan).find('>');
    if (gt == std::string_view::npos) return false;
    if (piece.substr(0, qv::kQuoteGuardSpan).find('<') != std::string_view::npos) return false;
    marker.assign(piece.substr(0, gt + 1));
    marker.push_back(' ');
    return true;
}

inline size_t BreakAfter(std::string_view piece, size_t lineWidth) {
    if (piece.empty()) return 0;
    size_t top = std::min(piece.size() - 1, lineWidth == 0 ? 0 : lineWidth - 1);
    for (size_t i = top; i > qv::kMinBreakIndex; i--)
        if (qv::IsAsciiSpace(piece[i])) return i;
    for (size_t i = top; i > qv::kMinBreakIndex; i--)
        if (!qv::IsAsciiAlnum(piece[i])) return i;
    return 0;
}

inline qv::BodyScan PlainScanBody(qv::FidoStream &stream, size_t lineWidth) {
    qv::BodyScan scan;
    int64_t start = stream.Tell();
    std::string_view piece;
    qv::TextLine r;
    do {
        r = qv::ReadTextLine(stream, piece, lineWidth);
        if (IsKludge(piece)) {
            if (r == qv::TextLine::Cut) r = qv::SkipTextLine(stream);
            continue;
        }
        if (piece.empty()) continue;
        scan.hasText = true;
        scan.eightBit = qv::HasNonPrintable(piece.data(), piece.size());
    } while (r != qv::TextLine::End && !scan.eightBit);
    stream.Seek(start);
    return scan;
}

// Appends the converted text to `out`.
inline void PlainConvertBody(qv::FidoStream &stream, size_t lineWidth, bool quotedPrintable,
                        std::string &out) {
    std::string quotePrefix, joined;
    bool continuation = false, done = false;
    auto output = [&](std::string_view piece, qv::TextLine r) {
        size_t prefixLength = quotePrefix.size();
        if (!quotePrefix.empty()) {
            joined.assign(quotePrefix);
            joined.append(piece);
            piece = joined;
        }
        if (r == qv::TextLine::Cut) {
            QuoteMarker(piece, quotePrefix);
            size_t keep = BreakAfter(piece, lineWidth) + 1;
            if (keep == 1) keep = piece.size();
            if (keep > prefixLength && keep < piece.size()) {
                stream.Seek(stream.Tell() - static_cast<int64_t>(piece.size() - keep));
                piece = piece.substr(0, keep);
            }
            continuation = true;
        } else {
            quotePrefix.clear();
            continuation = false;
        }
        if (quotedPrintable)
            qv::EncodeQuotedPrintableLine(piece, out);
        else
            out.append(piece);
        out.push_back('\n');
    };
    std::string_view piece, next;
    qv::TextLine r;
    do {
        int64_t lineStart = stream.Tell();
        r = qv::ReadTextLine(stream, piece, lineWidth);
        if (done) continue;
        if (r == qv::TextLine::End && piece.empty() && !continuation) continue;
        if (continuation) {
            output(piece, r);
            continue;
        }
        if (IsKludge(piece)) {
            if (r == qv::TextLine::Cut) r = qv::SkipTextLine(stream);
            continue;
        }
        if (IsTearLine(piece)) {
            if (r == qv::TextLine::End) {
                done = true;
            } else {
                qv::TextLine after = qv::ReadTextLine(stream, next, lineWidth);
                if (IsOriginLine(next) || IsViaLine(next)) {
                    done = true;
                    r = after;
                } else {
                    stream.Seek(lineStart);
                    r = qv::ReadTextLine(stream, piece, lineWidth);
                }
            }
        }
        if (!done && IsOriginLine(piece)) done = true;
        if (done) continue;
        output(piece, r);
    } while (r != qv::TextLine::End);
}

}  // namespace qvplain

namespace qvplain {

// A file holding `bytes`, read through streams of a chosen buffer size.
struct TextFile {
    explicit TextFile(const std::string &bytes) : file(std::tmpfile()) {
        if (file == nullptr) return;
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fflush(file);
    }
    ~TextFile() {
        if (file) std::fclose(file);
    }
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;
    std::unique_ptr<qv::FidoStream> Stream(size_t capacity) {
        std::rewind(file);
        return std::make_unique<qv::FidoStream>(fileno(file), capacity);
    }
    std::FILE *file;
};

// Runs the pre-scan and the conversion over `bytes` both ways, with
// streams of `capacity` bytes (more than `width` + 1); empty when they
// agree, else what differs.
inline std::string CompareWithPlain(const std::string &bytes, size_t width, bool quotedPrintable,
                                    size_t capacity) {
    TextFile text(bytes);
    if (text.file == nullptr) return "no temporary file";
    auto plain = text.Stream(capacity);
    qv::BodyScan plainScan = PlainScanBody(*plain, width);
    int64_t plainBack = plain->Tell();
    std::string plainOut;
    PlainConvertBody(*plain, width, quotedPrintable, plainOut);

    auto fast = text.Stream(capacity);
    qv::BodyScan scan = qv::ScanBody(*fast, width);
    if (scan.hasText != plainScan.hasText) return "has-text differs";
    if (scan.eightBit != plainScan.eightBit) return "eight-bit differs";
    if (fast->Tell() != plainBack) return "the pre-scan does not go back";
    char *written = nullptr;
    size_t length = 0;
    std::FILE *out = open_memstream(&written, &length);
    if (out == nullptr) return "no memory stream";
    bool ok = qv::ConvertBody(*fast, out, {width, quotedPrintable});
    std::fclose(out);
    std::string fastOut(written, length);
    std::free(written);
    if (!ok) return "write failed";
    if (fastOut != plainOut) {
        size_t at = std::mismatch(fastOut.begin(), fastOut.end(), plainOut.begin(), plainOut.end())
                        .first -
                    fastOut.begin();
        return "output differs at byte " + std::to_string(at);
    }
    if (fast->Tell() != plain->Tell()) return "the conversion ends elsewhere";
    return {};
}

}  // namespace qvplain
