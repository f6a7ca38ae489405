// attachment_decoder.h - AttachmentDecoder: the MIME state machine that
// every line of an imported message passes through, in both passes.  It learns boundary, charset
// and attachment names from the Content- lines, recognises part and closing boundaries, decodes
// quoted-printable body lines, and consumes base64 parts and UU blocks:
// depending on AttachMail/AttachNews they stay in the text (ignore), are
// decoded into files in DecodeDir or InboundDir (decode), or are dropped
// (kill).  Only the second pass writes files and prints; the first learns
// the names for the file-attach subject.
//
// With MimeText Plain the decoder also walks nested multiparts
// (mime_parts.h, from an outline pass over the message) and hands on, of
// each part, what its role asks: the shown text parts with their header
// left out (base64 text decoded and HTML rendered by part_text.h, as
// produced lines), nothing of left-out alternatives but a note, and the
// other parts by the rules above.
//
// The codecs (attachment_codecs.h), the names (attachment_names.h), the
// folders (attachment_folder.h) and what is said about each attachment
// (attachment_report.h) live in modules of their own.  A file that cannot
// be written completely is removed and its encoded lines are put back into
// the text.  Nothing is allocated per line.
//
// How a pass drives it (one decoder per run, one BeginPass per pass):
//   header mode: each non-empty line -> HeaderLine; the empty line ->
//     HeaderEnd, then body mode;
//   body mode: each line -> BodyLine; Text: use `text` (quoted-printable
//     decoded); Consumed: skip it; PartHeader: header mode again
//     (QuietPartHeader: its lines are no text);
//   after every call: the produced lines (TakeProduced) are body lines
//     that come before `text`;
//   EndOfText: stop reading;
//   the reader joins soft line breaks while QuotedPrintable() and keeps
//     trailing blanks while InUuBlock();
//   at the end of the message (or of the text) -> EndMessage.
// After the first pass the caller copies Content() (charset, Content-Type,
// transfer encoding), AttachmentSubject() and HasFiles() into the message;
// after the second it adds FilesAnnounced() to the files counter.  The
// first pass must run with the context of the message's final junk state,
// so that both passes keep and consume the same lines.

#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "import/attachment_codecs.h"
#include "import/attachment_context.h"
#include "import/attachment_names.h"
#include "import/decoded_file.h"
#include "import/import_limits.h"
#include "import/mime_content_scan.h"
#include "import/mime_parts.h"
#include "import/part_text.h"

namespace qv {

class GatewayLog;

// Scan: the first pass (and any counting run): no files, no output.
// Write: the second pass, which writes files and announces them.
// Outline: the walk before the first that learns the MIME parts (MimeText
// Plain); every body line is consumed.
enum class DecodePass { Scan, Write, Outline };

// What the pass does with a line after the decoder has seen it.
enum class MimeLine {
    Text,        // an ordinary line (possibly quoted-printable decoded)
    Consumed,    // attachment data or a UU "begin"/"end" line: not written
    PartHeader,  // a boundary line: not written; the lines that follow are a part header
    QuietPartHeader,  // the same, for a part header that is not written either
    EndOfText,   // the closing boundary: not written; nothing after it is read
};

// The second pass's side of the Fidonet text.
class AttachmentTextSink {
  public:
    virtual ~AttachmentTextSink() = default;
    // One announcement "[Quorvale ...]\r\n" at the attachment's place.
    virtual void WriteAnnouncement(std::string_view text) = 0;
    // The decoded file could not be written completely and was removed:
    // the message bytes [begin, end) (the lines the decoder consumed) go
    // back into the text as ordinary body lines.
    virtual void RestoreEncodedText(uint64_t begin, uint64_t end) = 0;
};

class AttachmentDecoder {
  public:
    explicit AttachmentDecoder(GatewayLog &log);
    AttachmentDecoder(const AttachmentDecoder &) = delete;
    AttachmentDecoder &operator=(const AttachmentDecoder &) = delete;

    // A new message begins (before its first pass).  From now on the passes
    // over it after the first take what the Content- lines of its message
    // header said from the first pass, instead of scanning the same lines
    // again.
    void StartMessage() {
        names_.StartMessage();
        parts_.StartMessage();
        headerScan_ = HeaderScan::Learning;
    }
    // After an outline pass: the roles of the message's parts are decided.
    void FinishOutline() { parts_.FinishOutline(); }
    // In an outline pass, at the end of the message header: whether the
    // message has parts to learn (else the outline may stop).
    bool OutlineWantsBody() const { return parts_.NeedsOutline(); }
    // Whether a shown part of the message is rendered from HTML.
    bool RendersHtml() const { return structured_ && parts_.RendersHtml(); }
    // Rendered text stays UTF-8 from now on (the pass transcodes it).
    void SetTextUtf8(bool utf8) { context_.textUtf8 = utf8; }
    // Starts a pass over a message (all per-message state is relearned in
    // each pass).  `sink` may be null: nothing goes into a text then.
    void BeginPass(const AttachmentContext &context, DecodePass pass, AttachmentTextSink *sink);

    // The mail failed its Route password (known at the end of its header):
    // from now on in this pass its attachments are placed as for such a mail.
    void FailedRoutePassword() { context_.place.wrongRoutePassword = true; }
    // The same for a mail whose sender no Route password vouches for, with SecureInbound.
    void UntrustedSender() { context_.place.untrustedSender = true; }
    // A non-empty header line (message or part header), already unfolded.
    // Header lines are never consumed.
    void HeaderLine(std::string_view line);
    // The empty line that ends a header block; starts a base64 attachment
    // when the block announced one.
    void HeaderEnd();
    // A body line (empty ones too) that the message holds at [begin, end).
    // `text` receives the line to use when the result is Text.
    MimeLine BodyLine(std::string_view line, uint64_t begin, uint64_t end, std::string_view &text) {
        // Most lines are ordinary text outside any attachment and Content-
        // block; their first byte shows that they begin no boundary,
        // Content- line or UU block.
        if (state_ == State::None && !scan_.scanning && plainPart_ && !line.empty() &&
            PlainTextLine(line[0])) {
            text = line;
            if (scan_.quotedPrintable) QuotedPrintableText(text);
            return MimeLine::Text;
        }
        return AnyBodyLine(line, begin, end, text);
    }
    // A line beginning with `first` (its line end, when it is empty) can
    // begin no boundary, Content- line or UU block.
    static bool PlainTextLine(char first) {
        return first != '-' && first != 'c' && first != 'C' && first != 'b';
    }
    // Whether a plain text line, or an empty one, now leaves every state as
    // it is: outside attachments and Content- blocks.
    bool LeavesPlainTextAlone() const {
        return state_ == State::None && !scan_.scanning && plainPart_;
    }
    // Lines the decoder made (decoded or rendered text, notes) wait to be
    // taken, in front of the line just given; TakeProduced hands them out
    // in the charset ProducedCharset() names.
    bool HasProduced() const { return partText_.Waiting(); }
    bool TakeProduced(std::string_view &line) { return partText_.Next(line); }
    std::string_view ProducedCharset() const { return partText_.Charset(); }
    // Whether such a line (trailing blanks dropped) comes back unchanged as
    // text: in quoted-printable text only a line without "=" does (an "="
    // at its end would join the next line to it).
    bool UnchangedText(std::string_view line) const {
        return !scan_.quotedPrintable || std::memchr(line.data(), '=', line.size()) == nullptr;
    }
    // Whether a body line is a boundary line (of the first boundary, or
    // with MimeText Plain of a multipart being read).
    bool IsBoundary(std::string_view line) const {
        return structured_ ? parts_.IsBoundary(line)
                           : MatchBoundary(scan_.boundary, line) != BoundaryKind::None;
    }
    // The end of the message (or of the text): finishes an open attachment.
    void EndMessage();

    // For the line reader: join soft line breaks; keep a UU line's blanks.
    bool QuotedPrintable() const { return scan_.quotedPrintable; }
    bool InUuBlock() const { return state_ == State::Uu && action_ != AttachAction::Ignore; }

    // Decoded file names separated by blanks (fewer than 72 characters) and
    // whether the message carries decoded files (mail only).
    const std::string &AttachmentSubject() const { return subject_; }
    bool HasFiles() const { return hasFiles_; }
    // Charset, Content-Type and Content-Transfer-Encoding seen so far.
    const ContentScan &Content() const { return scan_; }
    // In the first pass: whether body lines still to come can change
    // Content(), AttachmentSubject() or HasFiles().  Once the three Content
    // values are known and no attachment of the message is decoded, the
    // rest of the body teaches nothing.
    bool LearnsFromBody() const {
        return pass_ != DecodePass::Scan ||
               (!context_.junk && context_.setting == AttachAction::Decode) ||
               scan_.charset.empty() || scan_.contentType.empty() || scan_.transferEncoding.empty();
    }
    // Attachments announced on the console in this pass (the files counter).
    long FilesAnnounced() const { return filesAnnounced_; }

  private:
    enum class State { None, Base64, Uu };

    MimeLine AnyBodyLine(std::string_view line, uint64_t begin, uint64_t end,
                         std::string_view &text);
    // Decodes a quoted-printable text line; one without an "=" is its own
    // decoded form.
    void QuotedPrintableText(std::string_view &text) {
        const void *eq = std::memchr(text.data(), '=', text.size());
        if (eq == nullptr) return;
        DecodeQuotedPrintable(text, decoded_,
                              static_cast<size_t>(static_cast<const char *>(eq) - text.data()));
        text = decoded_;
    }
    // A part header of MimeText Plain ended: starts what its role asks;
    // false when the part is no attachment under the plain rules.
    bool StartRolePart();
    MimeLine StructuredBoundary(PartBoundary boundary);
    void UpdatePlainPart() {
        // The outline sees every line (it measures the parts).
        plainPart_ = !structured_ ||
                     (pass_ != DecodePass::Outline &&
                      (role_ == PartRole::Plain || role_ == PartRole::Text) && !partText_.Active());
    }
    void StartAttachment(State state, std::string_view rawName);
    void FinishAttachment();
    void DecodeBase64(std::string_view line);
    void DecodeUu(std::string_view line, unsigned count);
    void PutByte(unsigned value);
    void Flush();
    void NoteConsumed(uint64_t begin, uint64_t end);
    void Announce();
    void AddToSubject(std::string_view name);

    GatewayLog &log_;
    AttachmentContext context_;
    DecodePass pass_ = DecodePass::Scan;
    AttachmentTextSink *sink_ = nullptr;
    ContentScan scan_;
    std::string decoded_;  // quoted-printable decoded line

    State state_ = State::None;
    AttachAction action_ = AttachAction::Ignore;
    std::string path_;
    bool autoRenamed_ = false;
    long byteCount_ = 0;
    long dataLines_ = 0;
    DecodedFile file_;
    std::array<unsigned char, kDecodeBufferSize> buffer_{};
    size_t buffered_ = 0;
    bool consumed_ = false;
    uint64_t consumedBegin_ = 0, consumedEnd_ = 0;

    std::string subject_;
    bool hasFiles_ = false;
    // The names this message's decoded files take.
    AttachmentNames names_;
    long filesAnnounced_ = 0;
    unsigned attachments_ = 0;  // attachments decoded or killed in this pass

    // The Content- scan of the message header as it stood at the header's
    // end in the first pass over the message (Known), for the later passes
    // over the same header lines.  Off until StartMessage: every pass scans.
    enum class HeaderScan { Off, Learning, Known };
    HeaderScan headerScan_ = HeaderScan::Off;
    ContentScan messageHeaderScan_;
    bool inMessageHeader_ = false;  // the pass reads the message header
    // MimeText Plain: the parts of the message and the text they make.
    MimeParts parts_;
    PartText partText_;
    bool structured_ = false;  // the parts are walked in this pass
    PartRole role_ = PartRole::Plain;
    bool plainPart_ = true;  // lines of the current part may take the fast path
};

}  // namespace qv
