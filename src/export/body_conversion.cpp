// body_conversion.cpp - pre-scan, kludge and origin cut, word wrap and
// quoted-printable lines of an exported text.

#include "export/body_conversion.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/byte_scan.h"
#include "common/text.h"
#include "export/export_limits.h"
#include "mime/utf8_text.h"

#include <cstring>
#include <memory>

namespace qv {

namespace {

bool IsKludge(std::string_view piece) { return !piece.empty() && piece[0] == '\x01'; }

bool IsTearLine(std::string_view piece) {
    return piece.starts_with("---") && (piece.size() == 3 || piece[3] == ' ');
}

bool IsOriginLine(std::string_view piece) { return piece.starts_with(" * Origin:"); }

bool IsViaLine(std::string_view piece) {
    return piece.size() >= 5 && piece[0] == '\x01' && StartsWithNoCase(piece.substr(1), "Via ");
}

// The quote marker of a piece: the text up to and including a ">" among
// its first 6 characters, then a blank; empty when there is none or a "<"
// stands among the first 7.
bool QuoteMarker(std::string_view piece, std::string &marker) {
    // A few bytes: a loop, not a call to a search.
    size_t span = std::min(piece.size(), kQuoteMarkSpan), gt = 0;
    while (gt < span && piece[gt] != '>') gt++;
    if (gt == span) return false;
    for (size_t i = 0; i < std::min(piece.size(), kQuoteGuardSpan); i++)
        if (piece[i] == '<') return false;
    marker.assign(piece.substr(0, gt + 1));
    marker.push_back(' ');
    return true;
}

// The position after which a cut piece is broken, or 0 for none: the
// highest index above kMinBreakIndex (and below the line width) that holds
// white space, else one that holds neither a letter nor a digit.  In UTF-8
// text the bytes of a character above ASCII count as a letter, so no break
// falls inside a character.
size_t BreakAfter(std::string_view piece, size_t lineWidth, bool utf8) {
    if (piece.empty()) return 0;
    size_t top = std::min(piece.size() - 1, lineWidth == 0 ? 0 : lineWidth - 1);
    if (top > kMinBreakIndex) {
        size_t span = top - kMinBreakIndex;
        size_t white = FindLastAsciiSpace(piece.data() + kMinBreakIndex + 1, span);
        if (white < span) return kMinBreakIndex + 1 + white;
    }
    for (size_t i = top; i > kMinBreakIndex; i--)
        if (!IsAsciiAlnum(piece[i]) && !(utf8 && static_cast<unsigned char>(piece[i]) >= 0x80))
            return i;
    return 0;
}

// The number of bytes at the start of the `n` at `p` that quoted-printable
// leaves as they are: printable ASCII (0x20 to 0x7E) other than "=".
// Sixteen bytes at a time where the processor has SSE2.
size_t PlainQuotedPrintableLength(const char *p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    // Printable bytes, moved down by 0x20, are 0 to 0x5E; signed compare
    // after flipping the top bit tells the others.
    const __m128i low = _mm_set1_epi8(0x20);
    const __m128i top = _mm_set1_epi8(static_cast<char>(0x5E ^ 0x80));
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i equals = _mm_set1_epi8('=');
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        __m128i shifted = _mm_xor_si128(_mm_sub_epi8(v, low), flip);
        __m128i escape = _mm_or_si128(_mm_cmpgt_epi8(shifted, top), _mm_cmpeq_epi8(v, equals));
        auto hit = static_cast<unsigned>(_mm_movemask_epi8(escape));
        if (hit != 0) return i + static_cast<size_t>(__builtin_ctz(hit));
    }
    if (i < n && n >= 16) {
        // The last sixteen bytes, overlapping the ones already passed.
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - 16));
        __m128i shifted = _mm_xor_si128(_mm_sub_epi8(v, low), flip);
        __m128i escape = _mm_or_si128(_mm_cmpgt_epi8(shifted, top), _mm_cmpeq_epi8(v, equals));
        auto hit = static_cast<unsigned>(_mm_movemask_epi8(escape)) >> (16 - (n - i));
        return hit != 0 ? i + static_cast<size_t>(__builtin_ctz(hit)) : n;
    }
#endif
    for (; i < n; i++) {
        auto b = static_cast<unsigned char>(p[i]);
        if (b == '=' || b < 0x20 || b > 0x7E) return i;
    }
    return n;
}

// `line` in the message's MIME charset, in `scratch` when it changes.
std::string_view Transcoded(const BodyTranscode *transcode, std::string_view line,
                            std::string &scratch) {
    if (transcode == nullptr || transcode->converter == nullptr) return line;
    if (transcode->asciiPasses && IsAscii(line)) return line;
    scratch.clear();
    transcode->converter->Convert(line, scratch);
    return scratch;
}

// Passes over the lines at the stream's position that the pre-scan can
// judge whole in the buffer: kludge lines (dropped whatever they hold) and
// lines of printable ASCII ended by a CR (text when not empty, never
// eight-bit, however the width cuts them).  Stops at the start of any
// other line, for the piece by piece reading: one with another byte
// outside printable ASCII (a line feed or 0x01 there may start a piece),
// one the text's NUL ends, or one running past the buffered bytes.
void ScanPlainLines(FidoStream &stream, bool &hasText) {
    const char *data;
    size_t size;
    while (stream.Buffered(data, size)) {
        if (hasText) {
            // Once the text has a line, lines of printable ASCII tell
            // nothing new: a run of them is passed over in one search, up
            // to the start of the line that holds any other byte (or that
            // runs past the buffered bytes).
            size_t stop = FindNonPrintableExceptCr(data, size);
            const void *cr = memrchr(data, '\r', stop);
            if (cr != nullptr) {
                stream.Skip(static_cast<size_t>(static_cast<const char *>(cr) - data) + 1);
                continue;
            }
        }
        // A line feed at a line's start is dropped by the line reader.
        size_t from = data[0] == '\n' ? 1 : 0;
        if (from == size) return;
        if (data[from] == '\x01') {
            size_t end = from + FindCrOrNul(data + from, size - from);
            if (end == size || data[end] != '\r') return;
            stream.Skip(end + 1);
            continue;
        }
        size_t end = from + FindNonPrintable(data + from, size - from);
        if (end == size || data[end] != '\r') return;
        if (end > from) hasText = true;
        stream.Skip(end + 1);
    }
}

// The converted text is collected in blocks of this size.  A block many
// times the reply stream's buffer passes that buffer mostly by one write of
// its own instead of being copied into it piece by piece.
constexpr size_t kBodyChunk = 1024 * 1024;
// Room after a block for the line that completes it: the widest line,
// quoted-printable, is three times 65535 bytes.
constexpr size_t kBodyChunkSlack = 256 * 1024;

class BodyWriter {
  public:
    BodyWriter(FidoStream &stream, std::FILE *out, const BodyOptions &options)
        : stream_(stream),
          out_(out),
          options_(options),
          transcodes_(options.transcode != nullptr && options.transcode->converter != nullptr),
          block_(std::make_unique_for_overwrite<char[]>(kBodyChunk + kBodyChunkSlack)),
          blockSize_(kBodyChunk + kBodyChunkSlack) {}
    bool Run();
    // Writes what is buffered; false on a write error.
    bool Flush();

  private:
    // Writes a piece that belongs to the text; `r` is how it was read.
    // Sets `used` to the bytes of the piece the output line took: a cut
    // piece broken after a word leaves the rest to be read again as the
    // next piece.  False on a write error.
    bool Output(std::string_view piece, TextLine r, size_t &used);
    // Output of a piece the stream has just read: the stream goes back to
    // the rest the line leaves.
    bool OutputRead(std::string_view piece, TextLine r);
    // Writes the lines at the stream's position that are whole in the
    // buffer, ended by a CR, and no kludge, tear or origin line (judged by
    // their first piece), cutting them at the width as the line reader
    // would.  Stops at the start of any other line, or of one holding a
    // line feed (one at a piece's start would be dropped).
    bool WriteWholeLines();
    bool Write(std::string_view line);
    // Writes what is collected, then makes sure the block holds `size`
    // bytes; false on a write error.
    bool MakeRoom(size_t size);

    FidoStream &stream_;
    std::FILE *out_;
    const BodyOptions &options_;
    const bool transcodes_;
    std::string quotePrefix_, joined_, transcoded_;
    // The converted lines not yet written.
    std::unique_ptr<char[]> block_;
    size_t blockSize_, blockUsed_ = 0;
    bool continuation_ = false;
};

bool BodyWriter::Flush() {
    bool ok = std::fwrite(block_.get(), 1, blockUsed_, out_) == blockUsed_;
    blockUsed_ = 0;
    return ok;
}

bool BodyWriter::MakeRoom(size_t size) {
    if (!Flush()) return false;
    if (size > blockSize_) {
        block_ = std::make_unique_for_overwrite<char[]>(size);
        blockSize_ = size;
    }
    return true;
}

bool BodyWriter::Write(std::string_view line) {
    if (transcodes_) line = Transcoded(options_.transcode, line, transcoded_);
    // Quoted-printable writes at most three bytes for one; then the line end.
    size_t most = (options_.quotedPrintable ? 3 * line.size() : line.size()) + 1;
    if (blockSize_ - blockUsed_ < most && !MakeRoom(most)) return false;
    char *at = block_.get() + blockUsed_;
    if (options_.quotedPrintable) {
        at = EncodeQuotedPrintableLine(line, at);
    } else {
        std::memcpy(at, line.data(), line.size());
        at += line.size();
    }
    *at++ = '\n';
    blockUsed_ = static_cast<size_t>(at - block_.get());
    return blockUsed_ < kBodyChunk || Flush();
}

bool BodyWriter::Output(std::string_view piece, TextLine r, size_t &used) {
    size_t prefixLength = quotePrefix_.size();
    used = piece.size();
    if (!quotePrefix_.empty()) {
        joined_.assign(quotePrefix_);
        joined_.append(piece);
        piece = joined_;
    }
    if (r == TextLine::Cut) {
        QuoteMarker(piece, quotePrefix_);
        bool utf8 = options_.transcode != nullptr && options_.transcode->utf8Source;
        size_t keep = BreakAfter(piece, options_.lineWidth, utf8) + 1;
        // Without a break the piece stays as cut, but not inside a character.
        if (keep == 1) keep = utf8 ? CompleteUtf8Length(piece) : piece.size();
        if (keep > prefixLength && keep < piece.size()) {
            used = keep - prefixLength;
            piece = piece.substr(0, keep);
        }
        continuation_ = true;
    } else {
        quotePrefix_.clear();
        continuation_ = false;
    }
    return Write(piece);
}

bool BodyWriter::OutputRead(std::string_view piece, TextLine r) {
    size_t used;
    // The piece shows the stream's buffer: it is written before the seek.
    if (!Output(piece, r, used)) return false;
    if (used < piece.size()) stream_.Seek(stream_.Tell() - static_cast<int64_t>(piece.size() - used));
    return true;
}

bool BodyWriter::WriteWholeLines() {
    const size_t width = options_.lineWidth;
    if (width == 0) return true;
    const char *data;
    size_t size;
    while (stream_.Buffered(data, size)) {
        // A line feed at a line's start is dropped by the line reader.
        size_t from = data[0] == '\n' ? 1 : 0;
        size_t length = FindCrLfOrNul(data + from, size - from);
        if (from + length == size || data[from + length] != '\r') return true;
        std::string_view line(data + from, length);
        std::string_view first = line.substr(0, width);
        // Kludge, tear and origin lines begin with 0x01, "-" or a blank.
        char lead = length == 0 ? '\0' : line[0];
        if ((lead == '\x01' || lead == '-' || lead == ' ') &&
            (IsKludge(first) || IsTearLine(first) || IsOriginLine(first)))
            return true;
        // Pieces of the width, the last one (of at most the width) complete.
        size_t at = 0, used;
        while (length - at > width) {
            if (!Output(line.substr(at, width), TextLine::Cut, used)) return false;
            at += used;
        }
        if (!Output(line.substr(at), TextLine::Complete, used)) return false;
        stream_.Skip(from + length + 1);
    }
    return true;
}

bool BodyWriter::Run() {
    bool done = false;
    std::string_view piece, next;
    TextLine r;
    do {
        // Between lines, those whole in the buffer go out without the line
        // reader.
        if (!done && !continuation_ && !WriteWholeLines()) return false;
        int64_t lineStart = stream_.Tell();
        r = ReadTextLine(stream_, piece, options_.lineWidth);
        if (done) continue;
        // The text's end after its last line end is no line of its own.
        if (r == TextLine::End && piece.empty() && !continuation_) continue;
        if (continuation_) {
            if (!OutputRead(piece, r)) return false;
            continue;
        }
        if (IsKludge(piece)) {
            if (r == TextLine::Cut) r = SkipTextLine(stream_);
            continue;
        }
        if (IsTearLine(piece)) {
            if (r == TextLine::End) {
                done = true;
            } else {
                TextLine after = ReadTextLine(stream_, next, options_.lineWidth);
                if (IsOriginLine(next) || IsViaLine(next)) {
                    done = true;
                    r = after;
                } else {
                    // Reading ahead may have moved the buffer: the line is read again.
                    stream_.Seek(lineStart);
                    r = ReadTextLine(stream_, piece, options_.lineWidth);
                }
            }
        }
        if (!done && IsOriginLine(piece)) done = true;
        if (done) continue;
        if (!OutputRead(piece, r)) return false;
    } while (r != TextLine::End);
    return Flush();
}

}  // namespace

BodyScan ScanBody(FidoStream &stream, size_t lineWidth, const BodyTranscode *transcode) {
    BodyScan scan;
    int64_t start = stream.Tell();
    // The text is read again by the conversion: it stays buffered.
    stream.Hold(start);
    // Lines of printable ASCII go as they are when nothing or a charset
    // that leaves ASCII alone transcodes them.
    bool wholeLines = transcode == nullptr || transcode->converter == nullptr ||
                      transcode->asciiPasses;
    std::string_view piece;
    std::string scratch;
    TextLine r = TextLine::Complete;
    while (r != TextLine::End && !scan.eightBit) {
        if (wholeLines) ScanPlainLines(stream, scan.hasText);
        // The line that stopped them, piece by piece.
        do {
            r = ReadTextLine(stream, piece, lineWidth);
            if (IsKludge(piece)) {
                if (r == TextLine::Cut) r = SkipTextLine(stream);
                continue;
            }
            if (piece.empty()) continue;
            scan.hasText = true;
            std::string_view line = Transcoded(transcode, piece, scratch);
            scan.eightBit = HasNonPrintable(line.data(), line.size());
        } while (r == TextLine::Cut && !scan.eightBit);
    }
    stream.Seek(start);
    stream.Release();
    return scan;
}

bool ConvertBody(FidoStream &stream, std::FILE *out, const BodyOptions &options) {
    BodyWriter writer(stream, out, options);
    return writer.Run();
}

char *EncodeQuotedPrintableLine(std::string_view line, char *out) {
    static const char kHex[] = "0123456789ABCDEF";
    size_t i = 0;
    while (i < line.size()) {
        size_t plain = PlainQuotedPrintableLength(line.data() + i, line.size() - i);
        std::memcpy(out, line.data() + i, plain);
        out += plain;
        i += plain;
        if (i == line.size()) break;
        auto b = static_cast<unsigned char>(line[i++]);
        *out++ = '=';
        *out++ = kHex[b >> 4];
        *out++ = kHex[b & 0x0F];
    }
    return out;
}

void EncodeQuotedPrintableLine(std::string_view line, std::string &out) {
    size_t at = out.size();
    out.resize(at + 3 * line.size());
    char *end = EncodeQuotedPrintableLine(line, out.data() + at);
    out.resize(static_cast<size_t>(end - out.data()));
}

}  // namespace qv
