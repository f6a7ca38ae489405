// attachment_decoder.cpp - the attachment state machine of the import:
// base64 parts, UU blocks, quoted-printable text, boundaries, files.

#include "import/attachment_decoder.h"

#include <cstdint>

#include "common/text.h"
#include "import/attachment_path.h"
#include "import/attachment_report.h"
#include "import/import_limits.h"

namespace qv {

// Each byte is added after the flush test, within the output part.
static_assert(kDecodeFlushMark + 3 <= kDecodeOutputSize && kDecodeOutputSize <= kDecodeBufferSize);

// Runs each message line through a state machine that separates attachment data from text. Header
// lines feed the Content- scan and, in structured passes, the part walker; the end of a header
// block may open a base64 attachment, while a UU block opens from a body line. Data lines add to a
// byte count and, when a file is open, go through a fixed buffer into it. Whatever ends an
// attachment goes through FinishAttachment, which settles the file, the announcement and the
// subject and returns the state to None. The scan and write passes must take the same decisions,
// so both count bytes alike.
AttachmentDecoder::AttachmentDecoder(GatewayLog &log) : log_(log) {
    decoded_.reserve(kDecodeLineReserve);
    subject_.reserve(kAttachSubjectBelow);
}

// Resets what a pass learns, but leaves `headerScan_` and `messageHeaderScan_` alone, because they
// carry the message header's result from one pass to the next.
void AttachmentDecoder::BeginPass(const AttachmentContext &context, DecodePass pass,
                                  AttachmentTextSink *sink) {
    if (file_.IsOpen()) file_.Remove();  // a pass that was left unfinished
    context_ = context;
    pass_ = pass;
    sink_ = sink;
    scan_.Reset();
    inMessageHeader_ = true;
    state_ = State::None;
    action_ = AttachAction::Ignore;
    buffered_ = 0;
    subject_.clear();
    hasFiles_ = false;
    names_.Clear();
    attachments_ = 0;
    filesAnnounced_ = 0;
    // An outline pass is structured in order to learn the parts; the other passes are structured
    // only if such an outline exists, and otherwise follow the plain boundary rules.
    structured_ =
        context_.mimeText && (pass == DecodePass::Outline || parts_.HasOutline());
    if (structured_) parts_.BeginPass(pass == DecodePass::Outline);
    partText_.Reset();
    role_ = structured_ ? parts_.Role() : PartRole::Plain;
    // Has to come last: it reads `structured_`, `pass_`, `role_` and the state of `partText_`, all
    // set above.
    UpdatePlainPart();
}

void AttachmentDecoder::HeaderLine(std::string_view line) {
    if (!inMessageHeader_ || headerScan_ != HeaderScan::Known) ScanContentLine(scan_, line);
    if (structured_) parts_.HeaderLine(line);
}

bool AttachmentDecoder::StartRolePart() {
    role_ = parts_.HeaderEnd();
    // Remembered before the flag is cleared: HeaderEnd would otherwise open an attachment for a
    // part that is shown as text or left out.
    bool base64 = scan_.base64;
    if (role_ != PartRole::Plain) scan_.base64 = false;
    if (pass_ == DecodePass::Outline) {
        scan_.base64 = false;
        return false;
    }
    switch (role_) {
        case PartRole::Plain:
            return true;
        case PartRole::Text:
            // Plain text is read as it stands; base64 text is decoded here.
            if (base64) partText_.BeginPart(false, true, scan_.partCharset, false);
            break;
        case PartRole::Html:
            partText_.BeginPart(true, base64, scan_.partCharset, context_.textUtf8);
            break;
        case PartRole::HtmlTooLarge: {
            std::string note = HtmlTooLargeNote(parts_.PartBytes());
            // The note becomes a text line in each pass that gets here, but the log hears of it
            // only in the write pass, so it is not reported twice.
            if (pass_ == DecodePass::Write) ReportHtmlTooLarge(log_, note);
            partText_.Note(note);
            break;
        }
        case PartRole::OmittedNote:
            partText_.Note(parts_.OmittedNoteText());
            break;
        case PartRole::Omitted:
        case PartRole::Container:
            break;
    }
    return false;
}

void AttachmentDecoder::HeaderEnd() {
    if (inMessageHeader_) {
        // Every pass reads the same message header lines, and the scan of a
        // pass starts afresh: its state here is the same in each.
        inMessageHeader_ = false;
        if (headerScan_ == HeaderScan::Known) {
            // HeaderLine skipped scanning for this header, so `scan_` is still empty here and is
            // filled from the stored copy before anything below reads it.
            scan_ = messageHeaderScan_;
        } else if (headerScan_ == HeaderScan::Learning) {
            messageHeaderScan_ = scan_;
            headerScan_ = HeaderScan::Known;
        }
    }
    EndContentBlock(scan_);
    if (structured_) {
        bool plain = StartRolePart();
        UpdatePlainPart();
        if (!plain) return;
    }
    if (!scan_.base64) return;
    // Cleared so that a later header end does not start the same attachment again.
    scan_.base64 = false;
    // A copy is needed: StartAttachment first finishes an open attachment, which clears
    // `scan_.attachName` while the name would still be viewed.
    std::string name = scan_.attachName;
    StartAttachment(State::Base64, name);
}

MimeLine AttachmentDecoder::StructuredBoundary(PartBoundary boundary) {
    // The open attachment is closed before the part's scan and role change, so that it is settled
    // under the part it belongs to.
    FinishAttachment();
    partText_.EndPart();
    EndPart(scan_);
    role_ = parts_.Role();
    UpdatePlainPart();
    switch (boundary) {
        case PartBoundary::End:
            return MimeLine::EndOfText;
        case PartBoundary::Closing:
            return MimeLine::Consumed;  // the epilogue of an inner multipart follows
        case PartBoundary::Part:
        case PartBoundary::None:
            break;
    }
    return QuietHeader(role_) ? MimeLine::QuietPartHeader : MimeLine::PartHeader;
}

// The order of the tests matters. Boundaries come first, since "-" has a base64 value and a
// boundary line would otherwise be decoded as data. Then comes the open attachment, and only a
// line it does not consume goes on to the Content- scan, the UU test and quoted-printable
// decoding.
MimeLine AttachmentDecoder::AnyBodyLine(std::string_view line, uint64_t begin, uint64_t end,
                                        std::string_view &text) {
    text = line;
    if (structured_) {
        PartBoundary boundary = parts_.BodyLine(line, end - begin);
        if (boundary != PartBoundary::None) return StructuredBoundary(boundary);
        if (pass_ == DecodePass::Outline) return MimeLine::Consumed;
        switch (role_) {
            case PartRole::Plain:
                break;
            case PartRole::Text:
                // Inactive means the part's text was not base64: its lines then take the ordinary
                // route below, where a UU block can still begin.
                if (!partText_.Active()) break;
                partText_.Line(line);
                return MimeLine::Consumed;
            case PartRole::Html:
                if (scan_.quotedPrintable) QuotedPrintableText(text);
                partText_.Line(text);
                return MimeLine::Consumed;
            case PartRole::HtmlTooLarge:
            case PartRole::Omitted:
            case PartRole::OmittedNote:
            case PartRole::Container:
                return MimeLine::Consumed;
        }
    }
    BoundaryKind boundary = structured_ ? BoundaryKind::None : MatchBoundary(scan_.boundary, line);
    if (boundary != BoundaryKind::None) {
        FinishAttachment();
        EndPart(scan_);
        return boundary == BoundaryKind::Closing ? MimeLine::EndOfText : MimeLine::PartHeader;
    }

    if (state_ == State::Base64) {
        // The first character alone decides. An empty line or one starting with a character
        // without a value ends the attachment and is then treated as text below.
        if (!line.empty() && Base64Value(line[0]) >= 0) {
            DecodeBase64(line);
            dataLines_++;
            bool last = line.ends_with("==");
            // Taken before FinishAttachment, which resets `action_` to Ignore; testing it
            // afterwards would let the last data line through as text.
            bool consume = action_ != AttachAction::Ignore;
            // Noted before the attachment may finish, so that a restore after a write error
            // includes this last line.
            if (consume) NoteConsumed(begin, end);
            if (last) FinishAttachment();
            if (consume) return MimeLine::Consumed;
        } else {
            FinishAttachment();
        }
    } else if (state_ == State::Uu) {
        unsigned count = 0;
        bool consume = action_ != AttachAction::Ignore;
        if (IsUuDataLine(line, count)) {
            // Counted even when the block stays in the text, because the report states the size of
            // ignored attachments too.
            byteCount_ += count;
            dataLines_++;
            if (consume) {
                DecodeUu(line, count);
                NoteConsumed(begin, end);
                return MimeLine::Consumed;
            }
        } else {
            // "e" lies above "`", so "end" can never pass as a data line. Any other line that is
            // no data also closes the block, but stays text.
            bool endLine = EqualsNoCase(line, "end");
            if (endLine && consume) NoteConsumed(begin, end);
            FinishAttachment();
            if (endLine && consume) return MimeLine::Consumed;
        }
    }

    if (line.empty()) {
        EndContentBlock(scan_);
        return MimeLine::Text;
    }
    ScanContentLine(scan_, line);
    std::string_view uuName;
    if (IsUuBegin(line, uuName)) {
        StartAttachment(State::Uu, uuName);
        if (action_ != AttachAction::Ignore) {
            // Consumed on trial: if no data line follows, FinishAttachment hands the line back to
            // the sink.
            NoteConsumed(begin, end);
            return MimeLine::Consumed;
        }
    }
    if (scan_.quotedPrintable) QuotedPrintableText(text);
    return MimeLine::Text;
}

void AttachmentDecoder::EndMessage() {
    FinishAttachment();
    partText_.EndPart();
}

void AttachmentDecoder::StartAttachment(State state, std::string_view rawName) {
    FinishAttachment();
    std::string safeName = SafeAttachmentName(rawName.substr(0, kMaxAttachName));
    action_ = context_.junk ? AttachAction::Ignore : context_.setting;
    std::string_view dir = AttachmentDirectory(context_.place, safeName);
    // SecureInbound says where a file it keeps from the inbound went.
    bool untrusted = action_ == AttachAction::Decode && context_.place.untrustedSender &&
                     KeptFromInboundBySender(context_.place, safeName);
    if (action_ == AttachAction::Decode && KeptOutOfInbound(context_.place, dir))
        action_ = AttachAction::Ignore;
    // A message of thousands of attachments must not fill the inbound: past
    // the limit they stay in the text.
    if (action_ != AttachAction::Ignore && context_.maxAttachments != 0 &&
        ++attachments_ > context_.maxAttachments) {
        // Equality makes the report appear once: with a limit of 2 the third attachment reports
        // it, the fourth is left in the text silently. A limit of 0 never counts.
        if (attachments_ == context_.maxAttachments + 1 && pass_ == DecodePass::Write)
            ReportTooManyAttachments(log_, context_.maxAttachments);
        action_ = AttachAction::Ignore;
    }
    state_ = state;
    byteCount_ = 0;
    dataLines_ = 0;
    buffered_ = 0;
    consumed_ = false;
    NameClaim how = action_ != AttachAction::Decode ? NameClaim::Probe
                    : pass_ == DecodePass::Write    ? NameClaim::Create
                                                    : NameClaim::Reserve;
    // A refused name turns decoding into Ignore, so the encoded lines stay in the text. `path_`
    // still gets a name, as the reports use it.
    if (!names_.Claim(how, dir, safeName, file_, path_, autoRenamed_)) {
        if (path_.empty()) path_.assign(dir).append(safeName.empty() ? "ATT" : safeName);
        if (how == NameClaim::Create) ReportCannotCreate(log_, path_);
        if (action_ == AttachAction::Decode) action_ = AttachAction::Ignore;
    }
    if (untrusted && pass_ == DecodePass::Write)
        ReportUntrustedFile(log_, DisplayName(path_),
                            action_ == AttachAction::Decode ? dir : std::string_view());
}

void AttachmentDecoder::FinishAttachment() {
    if (state_ == State::None) return;
    bool written = false;
    bool lost = false;
    // A "begin" line without a single data line was ordinary text (such as
    // "begin 100 meters ..."): it goes back into the text, nothing is announced.
    bool notUu = state_ == State::Uu && dataLines_ == 0;
    if (pass_ == DecodePass::Write) {
        if (file_.IsOpen()) {
            Flush();
            bool complete = file_.Close();
            // An empty file is removed as well, but does not count as lost: it is neither
            // announced nor restored.
            if (!complete || byteCount_ == 0) file_.Remove();
            written = complete && byteCount_ > 0;
            lost = !complete;
        }
        if (notUu) {
            if (sink_ != nullptr && consumed_)
                sink_->RestoreEncodedText(consumedBegin_, consumedEnd_);
        } else if (lost) {
            ReportWriteError(log_, path_);
            if (sink_ != nullptr && consumed_)
                sink_->RestoreEncodedText(consumedBegin_, consumedEnd_);
        } else if (context_.setting != AttachAction::Ignore &&
                   !(action_ == AttachAction::Decode && byteCount_ == 0)) {
            // Also reached when `action_` fell back to Ignore through junk, the limit or a refused
            // name; the attachment is then logged, but Announce writes nothing into the text.
            Announce();
        }
    } else {
        // No file exists in this pass, so the byte count stands in for it and predicts what the
        // write pass will keep.
        written = action_ == AttachAction::Decode && byteCount_ > 0;
        if (!written) names_.Unreserve(path_);
    }
    // The file-attach subject lists only files that are really there.
    if (written && !context_.place.news) {
        AddToSubject(DisplayName(path_));
        hasFiles_ = true;
    }
    // Reset only now, since Announce and AddToSubject above still read the state, action and path.
    state_ = State::None;
    action_ = AttachAction::Ignore;
    scan_.attachName.clear();
    path_.clear();
    consumed_ = false;
}

void AttachmentDecoder::Announce() {
    AttachmentNotice notice;
    notice.action = action_;
    notice.uu = state_ == State::Uu;
    notice.name = DisplayName(path_);
    notice.bytes = byteCount_;
    notice.autoRenamed = autoRenamed_;
    ReportAttachment(log_, notice);
    if (action_ != AttachAction::Ignore && !context_.ignoredText && sink_ != nullptr) {
        std::string text = AttachmentAnnouncement(notice);
        if (!text.empty()) sink_->WriteAnnouncement(text);
    }
    // Attachments left in the text count too, as long as they were reported.
    filesAnnounced_++;
}

void AttachmentDecoder::AddToSubject(std::string_view name) {
    size_t grown = subject_.size() + (subject_.empty() ? 0 : 1) + name.size();
    // A name that does not fit is skipped whole, and a shorter one after it may still be added.
    // Names of 5 and 5 characters make 5 + 1 + 5 = 11.
    if (grown >= kAttachSubjectBelow) return;
    if (!subject_.empty()) subject_.push_back(' ');
    subject_.append(name);
}

void AttachmentDecoder::NoteConsumed(uint64_t begin, uint64_t end) {
    // Only the first consumed line sets the start; later ones move the end, so one range spans the
    // whole attachment.
    if (!consumed_) consumedBegin_ = begin;
    consumed_ = true;
    consumedEnd_ = end;
}

void AttachmentDecoder::Flush() {
    if (buffered_ > 0 && file_.IsOpen()) file_.Write(buffer_.data(), buffered_);
    // Emptied even without an open file, so that no bytes remain for the next attachment.
    buffered_ = 0;
}

void AttachmentDecoder::PutByte(unsigned value) {
    // Tested before storing, so the index stays within the buffer; the remainder is written by the
    // Flush in FinishAttachment.
    if (buffered_ > kDecodeFlushMark) Flush();
    buffer_[buffered_++] = static_cast<unsigned char>(value & 0xFF);
}

void AttachmentDecoder::DecodeBase64(std::string_view line) {
    long count = Base64ByteCount(line);
    // Added before the file test, so that passes without a file, ignored parts and failed writes
    // still arrive at the full size.
    byteCount_ += count;
    if (!file_.IsOpen() || file_.Failed()) return;
    DecodeBase64Line(line, count, [this](unsigned byte) { PutByte(byte); });
}

void AttachmentDecoder::DecodeUu(std::string_view line, unsigned count) {
    // The caller has already added `count` to `byteCount_`, so leaving here loses no size. After a
    // write error further decoding would be wasted, as the file is removed anyway.
    if (!file_.IsOpen() || file_.Failed()) return;
    DecodeUuLine(line, count, [this](unsigned byte) { PutByte(byte); });
}

}  // namespace qv
