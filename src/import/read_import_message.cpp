// read_import_message.cpp - the first pass and the counting run.

#include "import/read_import_message.h"

#include "common/limits.h"
#include "common/text.h"
#include "import/import_limits.h"
#include "import/junk_patterns.h"
#include "import/resolve_import_message.h"
#include "mime/mime_limits.h"

namespace qv {

void OutlineMimeParts(ImportWork &work, AttachmentLineFilter &filter, int fd,
                      const SoupMessageSpan &span) {
    filter.BeginOutline();
    // Only header lines come to `onLine` (the outline consumes the body):
    // a message that is neither multipart nor HTML needs no more.
    ForEachImportLine(work.reader, filter, fd, span, [&](std::string_view line, bool) {
        return !line.empty() || filter.OutlineWantsBody();
    });
    filter.FinishOutline();
}

void ReadImportMessage(const GatewayConfig &config, ImportWork &work, ImportMessage &msg,
                       AttachmentLineFilter &filter, int fd, const SoupMessageSpan &span,
                       std::string_view areaName, ImportKind areaKind) {
    if (config.MimeText == MimeTextKind::Plain) OutlineMimeParts(work, filter, fd, span);
    msg.Reset();
    msg.kind = areaKind;
    msg.newsgroup.assign(areaName.substr(0, kMaxText));
    work.bodyNamesSender = false;
    work.mailingListMatched = false;
    work.mailingListEntry = -1;
    work.routeNode = FtnAddress{};
    work.toListAddress = false;
    work.quotes.Reset(msg.newsgroup, &msg.crossPosted);
    filter.BeginPass(false, nullptr);
    // Count the parts on the way, as for a plain message of the AREAS kind.
    work.firstPassOptions = ImportTextOptions(config, msg);
    // A node that transcodes learns the text's charset (and so its length)
    // only once the area is known: the counting run counts then.
    bool count = work.firstPassOptions.limit != 0 && !work.charsetsEnabled;
    work.scratch.textLimit = work.charsetsEnabled ? kMaxRawHeaderText : kMaxText;
    if (count) work.text.Start(work.firstPassOptions, nullptr);

    bool messageHeader = true, firstBodyLine = true;
    // Once the first body line is known and the text itself teaches nothing
    // more, only the lines the attachment scan needs are read.
    bool passOverText = false;
    msg.bodyStart = ForEachImportLine(
        work.reader, filter, fd, span,
        [&](std::string_view line, bool header) {
            if (count) work.text.Line(line, header);
            if (header) {
                if (line.empty())
                    messageHeader = false;
                else if (messageHeader)
                    ApplyHeaderLine(line, areaName, msg, work.scratch);
                return true;
            }
            if (line.empty()) return true;
            if (firstBodyLine) {
                firstBodyLine = false;
                work.bodyNamesSender =
                    StartsWithNoCase(line, "From:") || StartsWithNoCase(line, "To:");
            }
            if (config.QuoteTo) work.quotes.BodyLine(line, config);
            bool junkScan = areaKind == ImportKind::Mail && msg.junkReason == JunkReason::None &&
                            !config.JunkStr.empty();
            if (junkScan && ScanBodyForJunk(config, line)) msg.junkReason = JunkReason::Body;
            passOverText = !count && !config.QuoteTo && !junkScan;
            // Once nothing the pass learns can change any more, the rest of
            // the body is left to the second pass (typically news without
            // quote addressing, split or decoded attachments).
            return count || config.QuoteTo || junkScan || filter.LearnsFromBody();
        },
        [&] {
            // The sender and X-MailPassword are known now: an attachment of a
            // mail that failed its Route password is placed (and named in the
            // file-attach subject) as the second pass will write it.
            if (FailsRoutePassword(config, msg)) filter.FailedRoutePassword();
            if (config.SecureInbound && !TrustedSender(config, msg, areaKind))
                filter.UntrustedSender();
        },
        [&](MessageLineReader &reader) {
            if (passOverText)
                reader.TakeLines(AttachmentLineFilter::PlainTextLine,
                                 [&](std::string_view line) { return filter.UnchangedText(line); });
        });
    work.quotes.Finish();
    msg.quoteName = work.quotes.Name();
    msg.quoteAddress = work.quotes.Address();
    work.firstPassParts = count ? work.text.Parts() : 1;
    const ContentScan &content = filter.Content();
    msg.charset.assign(content.charset.substr(0, kMaxText));
    msg.contentType.assign(content.contentType.substr(0, kMaxText));
    msg.contentTransferEncoding.assign(content.transferEncoding.substr(0, kMaxText));
    msg.attachSubject.assign(filter.AttachmentSubject());
    msg.hasFiles = filter.HasFiles();
}

TextPassOptions ImportTextOptions(const GatewayConfig &config, const ImportMessage &msg) {
    TextPassOptions options;
    switch (msg.kind) {
        case ImportKind::Mail:
            options.strip = config.StripKludgesEmail;
            break;
        case ImportKind::News:
            options.strip = config.StripKludgesNews;
            break;
        case ImportKind::List:
            options.strip = config.StripKludgesList;
            break;
    }
    options.truncateText = msg.truncateText;
    options.ignoredText = msg.ignoredText;
    options.breaking = {msg.eightBitLetters, msg.fidoUtf8};
    // A limit below the reserve leaves room for one line per part.
    if (config.ImportLimit != 0)
        options.limit =
            config.ImportLimit > kImportLimitReserve ? config.ImportLimit - kImportLimitReserve : 1;
    return options;
}

long CountImportParts(const GatewayConfig &config, ImportWork &work, const ImportMessage &msg,
                      AttachmentLineFilter &filter, int fd, const SoupMessageSpan &span) {
    TextPassOptions options = ImportTextOptions(config, msg);
    if (options.limit == 0 || options.ignoredText) return 1;
    // The first pass counted under the same rules and with the same
    // attachment handling: its count stands.
    const TextPassOptions &first = work.firstPassOptions;
    if (!work.charsetsEnabled && options.strip == first.strip && options.truncateText.empty() &&
        options.limit == first.limit && msg.junkReason == JunkReason::None)
        return work.firstPassParts;
    // The text of a part never counts more than twice the message's bytes
    // (a CR for each LF, 0x01 and blanks for each kludge piece of at least
    // 33 characters), so a short message needs no counting run, unless its
    // text is transcoded (a transliteration may be longer).
    uint64_t bytes = static_cast<uint64_t>(span.end - span.start);
    // The same holds for rendered HTML only as far as lists are not nested.
    if (!work.transcoder.Active() && !filter.RendersHtml() &&
        2 * bytes + kSplitReserve < options.limit)
        return 1;
    work.text.Start(options, nullptr);
    filter.BeginPass(false, nullptr);
    ForEachImportLine(work.reader, filter, fd, span, [&](std::string_view line, bool header) {
        work.text.Line(header ? line : work.transcoder.Line(line, filter.TextCharset()), header);
        return !work.text.Truncated();
    });
    return work.text.Parts();
}

}  // namespace qv
