// read_import_message.h - the passes over one message of a SOUP message
// file.  ForEachImportLine is the one loop all passes share, so that they
// see exactly the same lines; ReadImportMessage is the first pass (header
// fields, quote recognition, the body's first line); CountImportParts is
// the counting run that learns the number of parts once the message's
// final kind is known.  Nothing here prints.

#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "common/soup_message.h"
#include "frame/gateway_config.h"
#include "frame/import_message.h"
#include "import/import_work.h"

namespace qv {

// Reads the message [span.start, span.end) of the open file `fd` line by
// line.  Calls `onLine(line, header)` for every line the pass works on:
// header lines (the empty line that ends a header block included, as an
// empty header line) and body lines that `filter` leaves in the text.
// `onLine` returns false to stop reading.  `onMessageHeaderEnd()` is called
// at the empty line that ends the message header, before `filter` learns of
// it (so before a single-part attachment starts).  Returns the offset of the
// first byte after that empty line (the end of the message when there is
// none).  Lines the filter produces (decoded or rendered text, notes) go to
// `onLine` as body lines where they stand; part headers that the filter
// marks quiet do not go to `onLine`.  Whenever the filter would leave plain
// text lines alone (see
// AttachmentLineFilter::LeavesPlainTextAlone), `onPlainText(reader)` may
// take such lines from the reader itself (MessageLineReader::TakeLines with
// AttachmentLineFilter::PlainTextLine, taking only lines for which
// AttachmentLineFilter::UnchangedText holds): a pass deals with the common
// lines of ordinary text in one tight loop, or passes over them when it has
// no use for them.
template <typename OnLine, typename OnMessageHeaderEnd, typename OnPlainText>
int64_t ForEachImportLine(MessageLineReader &reader, AttachmentLineFilter &filter, int fd,
                          const SoupMessageSpan &span, OnLine &&onLine,
                          OnMessageHeaderEnd &&onMessageHeaderEnd, OnPlainText &&onPlainText) {
    reader.Open(fd, static_cast<uint64_t>(span.start), static_cast<uint64_t>(span.end));
    reader.SetBoundaryTest(
        [](const void *f, std::string_view line) {
            return static_cast<const AttachmentLineFilter *>(f)->IsBoundary(line);
        },
        &filter);
    int64_t bodyStart = span.end;
    bool inHeader = true, messageHeader = true, quietHeader = false, stopped = false;
    // Hands on what the filter produced; false when `onLine` stops the pass.
    auto produced = [&] {
        std::string_view made;
        while (filter.TakeProduced(made))
            if (!onLine(made, false)) return false;
        return true;
    };
    for (;;) {
        if (!inHeader && filter.LeavesPlainTextAlone()) onPlainText(reader);
        uint64_t begin = reader.Position();
        if (!reader.ReadMessageLine(inHeader, !inHeader && filter.QuotedPrintable(),
                                    !inHeader && filter.InUuBlock()))
            break;
        std::string_view line = reader.Line();
        if (inHeader) {
            if (line.empty()) {
                if (messageHeader) onMessageHeaderEnd();
                filter.HeaderEnd();
                inHeader = false;
                if (messageHeader) bodyStart = static_cast<int64_t>(reader.Position());
                messageHeader = false;
            } else {
                filter.HeaderLine(line);
            }
            if ((!quietHeader && !onLine(line, true)) ||
                (filter.HasProduced() && !produced())) {
                stopped = true;
                break;
            }
            continue;
        }
        std::string_view text;
        LineUse use = filter.BodyLine(line, begin, reader.Position(), text);
        if (filter.HasProduced() && !produced()) {
            stopped = true;
            break;
        }
        if (use == LineUse::EndOfText) break;
        if (use == LineUse::PartHeader || use == LineUse::QuietPartHeader) {
            inHeader = true;
            quietHeader = use == LineUse::QuietPartHeader;
        }
        if (use != LineUse::Text) continue;
        if (!onLine(text, false)) {
            stopped = true;
            break;
        }
    }
    filter.EndMessage();
    if (!stopped && filter.HasProduced()) produced();
    return bodyStart;
}

template <typename OnLine, typename OnMessageHeaderEnd>
int64_t ForEachImportLine(MessageLineReader &reader, AttachmentLineFilter &filter, int fd,
                          const SoupMessageSpan &span, OnLine &&onLine,
                          OnMessageHeaderEnd &&onMessageHeaderEnd) {
    return ForEachImportLine(reader, filter, fd, span, std::forward<OnLine>(onLine),
                             std::forward<OnMessageHeaderEnd>(onMessageHeaderEnd),
                             [](MessageLineReader &) {});
}

template <typename OnLine>
int64_t ForEachImportLine(MessageLineReader &reader, AttachmentLineFilter &filter, int fd,
                          const SoupMessageSpan &span, OnLine &&onLine) {
    return ForEachImportLine(reader, filter, fd, span, std::forward<OnLine>(onLine), [] {});
}

// MimeText Plain: the walk before the first pass that learns the MIME parts
// of a multipart or HTML message, so that every pass shows the same parts.
void OutlineMimeParts(ImportWork &work, AttachmentLineFilter &filter, int fd,
                      const SoupMessageSpan &span);

// The first pass: resets `msg`, fills it from the header lines, and from
// the body learns the quote name and address (when QuoteTo is on) and
// whether the body names its sender itself.  It stops reading the body as
// soon as the rest cannot change any of that.  `areaName` is the area of
// the AREAS line (the message's newsgroup), `areaKind` its kind.
void ReadImportMessage(const GatewayConfig &config, ImportWork &work, ImportMessage &msg,
                       AttachmentLineFilter &filter, int fd, const SoupMessageSpan &span,
                       std::string_view areaName, ImportKind areaKind);

// The text rules that apply to `msg` as resolved: StripKludges of its
// kind, its truncate text, its ignored-text flag and the import limit
// (ImportLimit lowered by its reserve; 0 for no limit).
TextPassOptions ImportTextOptions(const GatewayConfig &config, const ImportMessage &msg);

// The counting run: the number of parts the second pass will write, with
// body lines through `work.transcoder` as the second pass sends them.
// Reads the message again only when it could need more than one part.
long CountImportParts(const GatewayConfig &config, ImportWork &work, const ImportMessage &msg,
                      AttachmentLineFilter &filter, int fd, const SoupMessageSpan &span);

}  // namespace qv
