// import_work.h - the working storage of one import run, allocated once
// and reused for every message: the line reader with its buffers, the
// header parsers' scratch, quote recognition, the text rules, the
// statistics counters, and the seams where the mailing lists, attachment
// decoding and the junk filter join the import.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/import_message.h"
#include "import/attachment_decoder.h"
#include "import/header_fields.h"
#include "import/message_head.h"
#include "import/message_line_reader.h"
#include "import/quote_recognizer.h"
#include "import/text_pass.h"
#include "lists/import_list_hooks.h"
#include "mime/text_transcoder.h"

namespace qv {

// What one pass over a message does with each line: learns from header
// lines and, in the body, may take a line out of the text (attachment
// data), end a part's text (a boundary, with a part header that is text or
// not) or end the whole text.
enum class LineUse { Text, Consumed, PartHeader, QuietPartHeader, EndOfText };

// The attachment decoder as the import passes meet it.  The driver sets
// the context of each pass before it runs.
class AttachmentLineFilter {
  public:
    explicit AttachmentLineFilter(AttachmentDecoder &decoder) : decoder_(decoder) {}
    void SetContext(const AttachmentContext &context) { context_ = context; }
    // A new message begins (before its first pass).
    void StartMessage() { decoder_.StartMessage(); }

    // Starts a pass over a message: the first pass and the counting run
    // (`write` false) or the second pass, whose attachment announcements
    // and restored lines go to `sink`.
    void BeginPass(bool write, AttachmentTextSink *sink) {
        decoder_.BeginPass(context_, write ? DecodePass::Write : DecodePass::Scan, sink);
        producing_ = false;
    }
    // MimeText Plain: the outline pass that learns the message's MIME parts
    // comes first; after it, the parts' roles are decided.
    void BeginOutline() { decoder_.BeginPass(context_, DecodePass::Outline, nullptr); }
    bool OutlineWantsBody() const { return decoder_.OutlineWantsBody(); }
    void FinishOutline() { decoder_.FinishOutline(); }
    // Whether a part of the message is rendered from HTML (its text may be
    // longer than the message).
    bool RendersHtml() const { return decoder_.RendersHtml(); }
    // Rendered text stays UTF-8 for the transcoder of the pass.
    void SetTextUtf8(bool utf8) {
        context_.textUtf8 = utf8;
        decoder_.SetTextUtf8(utf8);
    }
    // The same as FailedRoutePassword for SecureInbound's untrusted senders.
    void UntrustedSender() { decoder_.UntrustedSender(); }
    void HeaderLine(std::string_view line) { decoder_.HeaderLine(line); }
    void HeaderEnd() { decoder_.HeaderEnd(); }
    // Called at the end of the message header, before HeaderEnd, for a mail
    // that failed its Route password: its attachments keep out of the inbound.
    void FailedRoutePassword() { decoder_.FailedRoutePassword(); }
    // `begin`, `end`: where the line stands in the message file.  `text`
    // receives the line to use for Text (it may be decoded).
    LineUse BodyLine(std::string_view line, uint64_t begin, uint64_t end, std::string_view &text) {
        switch (decoder_.BodyLine(line, begin, end, text)) {
            case MimeLine::Text:
                return LineUse::Text;
            case MimeLine::Consumed:
                return LineUse::Consumed;
            case MimeLine::PartHeader:
                return LineUse::PartHeader;
            case MimeLine::QuietPartHeader:
                return LineUse::QuietPartHeader;
            case MimeLine::EndOfText:
                break;
        }
        return LineUse::EndOfText;
    }
    void EndMessage() { decoder_.EndMessage(); }
    // Whether a body line is a boundary line of the message's MIME parts.
    bool IsBoundary(std::string_view line) const { return decoder_.IsBoundary(line); }
    // Lines the filter made itself (decoded or rendered text, notes): they
    // come before the line just given.  TextCharset() is the charset of
    // the line last handed out (a produced one, or one of the message).
    bool HasProduced() const { return decoder_.HasProduced(); }
    bool TakeProduced(std::string_view &line) {
        producing_ = decoder_.TakeProduced(line);
        return producing_;
    }
    std::string_view TextCharset() const {
        return producing_ ? decoder_.ProducedCharset() : PartCharset();
    }
    // Whether a line of PlainTextLine() would leave the filter as it is,
    // and whether it comes back unchanged as text.
    bool LeavesPlainTextAlone() const { return decoder_.LeavesPlainTextAlone(); }
    static bool PlainTextLine(char first) { return AttachmentDecoder::PlainTextLine(first); }
    bool UnchangedText(std::string_view line) const { return decoder_.UnchangedText(line); }
    // For the line reader: join soft line breaks; keep a UU line's blanks.
    bool QuotedPrintable() const { return decoder_.QuotedPrintable(); }
    bool InUuBlock() const { return decoder_.InUuBlock(); }
    // Decoded file names of this pass so far, and whether there are any.
    std::string_view AttachmentSubject() const { return decoder_.AttachmentSubject(); }
    bool HasFiles() const { return decoder_.HasFiles(); }
    // What the Content- lines said (charset, Content-Type, encoding).
    const ContentScan &Content() const { return decoder_.Content(); }
    // The charset parameter of the MIME part (or message) being read.
    std::string_view PartCharset() const { return decoder_.Content().partCharset; }
    // In the first pass: whether the rest of the body can still change
    // Content(), AttachmentSubject() or HasFiles().
    bool LearnsFromBody() const { return decoder_.LearnsFromBody(); }

  private:
    AttachmentDecoder &decoder_;
    AttachmentContext context_;
    bool producing_ = false;  // the line last handed out was produced
};

struct ImportWork {
    MessageLineReader reader;
    HeaderScratch scratch;
    QuoteRecognizer quotes;
    TextPass text;
    MessageLineReader restoreReader;  // lines an attachment gives back to the text
    MessageHeadBuffers head;          // header and trailer of the packed message
    ImportListHooks noLists;
    // Body lines from their part's charset into the Fidonet charset (off
    // unless the message's area has one).
    TextTranscoder transcoder;
    // The node transcodes: header values are kept whole for decoding, and
    // the first pass counts no parts (the charset is known only later).
    bool charsetsEnabled = false;

    // Per message, besides the record itself.
    bool bodyNamesSender = false;     // first body line begins with "From:" or "To:"
    bool mailingListMatched = false;  // a MailingList entry matched
    int mailingListEntry = -1;        // which one
    bool toListAddress = false;       // addressed to a list address of the gateway
    FtnAddress routeNode;             // Route entry of a routed sender
    bool recipientNameFromSettings = false;  // an AddrMap name, not the message's
    // Parts counted by the first pass under the rules a plain message of
    // its AREAS kind gets; reused when the message stays such a message.
    TextPassOptions firstPassOptions;
    long firstPassParts = 1;
};

}  // namespace qv
