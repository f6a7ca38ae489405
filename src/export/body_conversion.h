// body_conversion.h - the text part of an exported message: the pre-scan
// (ScanBody) that tells whether the text has a real line and bytes outside
// printable ASCII, and the conversion (ConvertBody) that drops kludges and
// everything from the tear or origin line on, wraps long lines at
// LineWidth carrying a quote marker onto the continuation, transcodes each
// written line into the message's MIME charset when asked, and encodes
// quoted-printable when asked.  Text in UTF-8 is wrapped on character
// boundaries.  Nothing here prints.

#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "export/fido_stream.h"
#include "mime/converter_cache.h"

namespace qv {

// How the lines of a text go into the message's MIME charset.
struct BodyTranscode {
    ConverterCache::Entry *converter = nullptr;  // null: the bytes go as they are
    bool asciiPasses = false;               // lines of plain ASCII need no conversion
    bool utf8Source = false;                // the text is UTF-8: no cut inside a character
};

struct BodyScan {
    bool hasText = false;
    bool eightBit = false;
};

// Reads the body from the stream's position and sets the stream back
// there.  Pieces of kludge lines are never examined.  With `transcode`,
// eight-bit is what the lines are once transcoded.
BodyScan ScanBody(FidoStream &stream, size_t lineWidth, const BodyTranscode *transcode = nullptr);

struct BodyOptions {
    size_t lineWidth = 72;                     // LineWidth
    bool quotedPrintable = false;              // eight-bit text with UseQP on
    const BodyTranscode *transcode = nullptr;  // null: the bytes go as they are
};

// Writes the text lines, each followed by "\n", and leaves the stream
// after the text's terminating NUL (or at the end of the file).  False on
// a write error.
bool ConvertBody(FidoStream &stream, std::FILE *out, const BodyOptions &options);

// Appends `line` to `out` with every "=" and every byte below 0x20 or
// above 0x7E written as "=" and two upper-case hex digits.
void EncodeQuotedPrintableLine(std::string_view line, std::string &out);
// The same written at `out`, which has room for three times the line's
// length; returns the end of what was written.
char *EncodeQuotedPrintableLine(std::string_view line, char *out);

}  // namespace qv
