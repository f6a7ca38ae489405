// attachment_encoders.cpp - base64 and UU lines.

#include "export/attachment_encoders.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "export/export_limits.h"

namespace qv {

namespace {

// Whole lines of both encodings fit a read of this size (57 * 45 * 64).
constexpr size_t kEncodeChunk = kBase64LineBytes * kUuLineBytes * 64;
// Characters of a whole base64 line.
constexpr size_t kBase64LineChars = kBase64LineBytes / 3 * 4;
// Whole three-byte groups leave no padding inside a full line: 57 bytes are 19 groups, 76
// characters.
static_assert(kBase64LineBytes % 3 == 0);

// Takes a six-bit value, 0 to 63; 0 would otherwise come out as a blank, while 1 gives "!".
char UuChar(unsigned v) { return v == 0 ? '`' : static_cast<char>(v + 0x20); }

}  // namespace

void EncodeUuLine(const unsigned char *data, size_t size, std::string &out) {
    out += static_cast<char>((size & 0x3F) + 0x20);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        // The bytes of "Cat" make 0x436174, which splits into 16, 54, 5 and 52, written "0V%T".
        unsigned v = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8) | data[i + 2];
        out += UuChar(v >> 18);
        out += UuChar((v >> 12) & 63);
        out += UuChar((v >> 6) & 63);
        out += UuChar(v & 63);
    }
    if (i < size) {
        unsigned v = unsigned{data[i]} << 16;
        if (i + 1 < size) v |= unsigned{data[i + 1]} << 8;
        out += UuChar(v >> 18);
        out += UuChar((v >> 12) & 63);
        if (i + 1 < size) out += UuChar((v >> 6) & 63);
    }
}

bool EncodeFileLines(int fd, FileEncoding encoding, std::FILE *out) {
    size_t lineBytes = encoding == FileEncoding::Base64 ? kBase64LineBytes : kUuLineBytes;
    auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kEncodeChunk);
    std::string text;
    size_t held = 0;  // bytes in the buffer not yet encoded
    bool end = false;
    while (!end || held > 0) {
        // A read may return less than asked, so the buffer is filled up before encoding; only the
        // end of the input may give a short line.
        while (!end && held < kEncodeChunk) {
            ssize_t got = ::read(fd, buffer.get() + held, kEncodeChunk - held);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return false;
            if (got == 0) end = true;
            held += static_cast<size_t>(got);
        }
        text.clear();
        size_t used = 0;
        if (encoding == FileEncoding::Base64) {
            // Whole lines straight into the text; a last short line, and
            // its padding, below.
            size_t whole = held / kBase64LineBytes;
            // Sized exactly for the whole lines, each with its line end, because the loop writes
            // through a bare pointer.
            text.resize(whole * (kBase64LineChars + 1));
            char *at = text.data();
            for (size_t k = 0; k < whole; k++, used += kBase64LineBytes) {
                at = EncodeBase64Groups(buffer.get() + used, kBase64LineBytes / 3, at);
                *at++ = '\n';
            }
        }
        // For base64 only a last line below 57 bytes is left here; UU lines all pass through.
        while (held - used >= lineBytes || (end && used < held)) {
            size_t n = std::min(lineBytes, held - used);
            if (encoding == FileEncoding::Base64)
                EncodeBase64Line(buffer.get() + used, n, text);
            else
                EncodeUuLine(buffer.get() + used, n, text);
            text += '\n';
            used += n;
        }
        if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) return false;
        // With kEncodeChunk a multiple of both line lengths, nothing is left over to move; another
        // size would carry its partial line into the next round.
        std::copy(buffer.get() + used, buffer.get() + held, buffer.get());
        held -= used;
    }
    // The stream may still buffer output, so a write error can yet show when the caller flushes or
    // closes it.
    return true;
}

}  // namespace qv
