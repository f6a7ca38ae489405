// attachment_decoder.cpp - the attachment state machine of the import:
// base64 parts, UU blocks, quoted-printable text, boundaries, files.

#include "import/attachment_decoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "common/text.h"
#include "frame/gateway_log.h"
#include "frame/mail_bundle_name.h"

namespace qv {

// Up to three bytes are added after the flush test, all within the output part.
static_assert(kDecodeFlushMark + 3 <= kDecodeOutputSize && kDecodeOutputSize <= kDecodeBufferSize);

namespace {

// RFC 2045 base64, with "-" also read as 63; everything else has no value (-1).
constexpr std::array<int8_t, 256> kBase64Values = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 26; i++) {
        values['A' + i] = static_cast<int8_t>(i);
        values['a' + i] = static_cast<int8_t>(26 + i);
    }
    for (int i = 0; i < 10; i++) values['0' + i] = static_cast<int8_t>(52 + i);
    values['+'] = 62;
    values['/'] = 63;
    values['-'] = 63;
    return values;
}();

int Base64Value(char c) { return kBase64Values[static_cast<unsigned char>(c)]; }

unsigned UuValue(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c) - 32) & 63; }

// A UU data line: first character "!" to "`" and long enough for the byte
// count it announces.
bool IsUuDataLine(std::string_view line, unsigned &count) {
    if (line.empty()) return false;
    unsigned char first = static_cast<unsigned char>(line[0]);
    if (first < '!' || first > '`') return false;
    count = UuValue(line[0]);
    return (3 * line.size() - 3) / 4 >= count;
}

// "begin " and an octal mode; `name` is the rest after the mode and white space.
bool IsUuBegin(std::string_view line, std::string_view &name) {
    constexpr std::string_view kBegin = "begin ";
    if (!line.starts_with(kBegin)) return false;
    size_t i = kBegin.size();
    size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '7') i++;
    if (i == digits) return false;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    name = line.substr(i);
    return true;
}

bool PathTaken(const std::string &path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool SameDirectory(std::string_view a, std::string_view b) {
    if (a == b) return true;
    struct stat sa, sb;
    return ::stat(std::string(a).c_str(), &sa) == 0 && ::stat(std::string(b).c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

const char *ActionWord(AttachAction action) {
    switch (action) {
        case AttachAction::Decode:
            return "decoded";
        case AttachAction::Kill:
            return "killed";
        case AttachAction::Ignore:
            break;
    }
    return "ignored";
}

}  // namespace

AttachmentContext MakeAttachmentContext(const GatewayConfig &config, bool news, bool junk,
                                        bool ignoredText, bool wrongRoutePassword) {
    AttachmentContext context;
    context.place.news = news;
    context.place.decodeAll = config.DecodeAll;
    context.place.wrongRoutePassword = wrongRoutePassword;
    context.place.decodeDir = config.DecodeDir;
    context.place.inboundDir = config.InboundDir;
    context.place.isMailBundleName = IsMailBundleName;
    context.setting = news ? config.AttachNews : config.AttachMail;
    context.junk = junk;
    context.ignoredText = ignoredText;
    return context;
}

AttachmentDecoder::AttachmentDecoder(GatewayLog &log) : log_(log) {
    decoded_.reserve(kDecodeLineReserve);
    subject_.reserve(kAttachSubjectBelow);
}

void AttachmentDecoder::BeginPass(const AttachmentContext &context, DecodePass pass,
                                  AttachmentTextSink *sink) {
    if (file_.IsOpen()) file_.Remove();  // a pass that was left unfinished
    context_ = context;
    pass_ = pass;
    sink_ = sink;
    scan_.Reset();
    state_ = State::None;
    action_ = AttachAction::Ignore;
    buffered_ = 0;
    subject_.clear();
    hasFiles_ = false;
    reserved_.clear();
    filesAnnounced_ = 0;
}

void AttachmentDecoder::HeaderLine(std::string_view line) { ScanContentLine(scan_, line); }

void AttachmentDecoder::HeaderEnd() {
    EndContentBlock(scan_);
    if (!scan_.base64) return;
    scan_.base64 = false;
    std::string name = scan_.attachName;
    StartAttachment(State::Base64, name);
}

MimeLine AttachmentDecoder::AnyBodyLine(std::string_view line, uint64_t begin, uint64_t end,
                                        std::string_view &text) {
    text = line;
    BoundaryKind boundary = MatchBoundary(scan_.boundary, line);
    if (boundary != BoundaryKind::None) {
        FinishAttachment();
        scan_.base64 = false;
        scan_.quotedPrintable = false;
        scan_.scanning = false;
        scan_.attachName.clear();
        return boundary == BoundaryKind::Closing ? MimeLine::EndOfText : MimeLine::PartHeader;
    }

    if (state_ == State::Base64) {
        if (!line.empty() && Base64Value(line[0]) >= 0) {
            DecodeBase64(line);
            dataLines_++;
            bool last = line.ends_with("==");
            bool consume = action_ != AttachAction::Ignore;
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
            byteCount_ += count;
            dataLines_++;
            if (consume) {
                DecodeUu(line, count);
                NoteConsumed(begin, end);
                return MimeLine::Consumed;
            }
        } else {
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
            NoteConsumed(begin, end);
            return MimeLine::Consumed;
        }
    }
    if (scan_.quotedPrintable) QuotedPrintableText(text);
    return MimeLine::Text;
}

void AttachmentDecoder::EndMessage() { FinishAttachment(); }

bool AttachmentDecoder::ClaimFilePath(std::string_view dir, std::string_view safeName) {
    bool create = pass_ == DecodePass::Write && action_ == AttachAction::Decode;
    bool reserve = pass_ == DecodePass::Scan && action_ == AttachAction::Decode;
    ClaimPath claim = [&](const std::string &path) {
        if (create) {
            switch (file_.Create(path)) {
                case DecodedFile::CreateResult::Created:
                    return ClaimResult::Claimed;
                case DecodedFile::CreateResult::Exists:
                    return ClaimResult::Taken;
                case DecodedFile::CreateResult::Failed:
                    return ClaimResult::Failed;
            }
        }
        if (PathTaken(path) ||
            std::find(reserved_.begin(), reserved_.end(), path) != reserved_.end())
            return ClaimResult::Taken;
        return ClaimResult::Claimed;
    };
    if (!ClaimAttachmentPath(dir, safeName, claim, path_, autoRenamed_)) return false;
    if (reserve) reserved_.push_back(path_);
    return true;
}

void AttachmentDecoder::StartAttachment(State state, std::string_view rawName) {
    FinishAttachment();
    std::string safeName = SafeAttachmentName(rawName.substr(0, kMaxAttachName));
    action_ = context_.junk ? AttachAction::Ignore : context_.setting;
    std::string_view dir = AttachmentDirectory(context_.place, safeName);
    // A mail that failed its Route password never writes into the inbound,
    // also not when DecodeDir is the inbound itself.
    if (context_.place.wrongRoutePassword && action_ == AttachAction::Decode &&
        SameDirectory(dir, context_.place.inboundDir))
        action_ = AttachAction::Ignore;
    state_ = state;
    byteCount_ = 0;
    dataLines_ = 0;
    buffered_ = 0;
    consumed_ = false;
    if (!ClaimFilePath(dir, safeName)) {
        if (path_.empty()) path_.assign(dir).append(safeName.empty() ? "ATT" : safeName);
        if (action_ == AttachAction::Decode && pass_ == DecodePass::Write) {
            std::fputs("\r", stderr);
            logprintf(log_, "! Can't create decoded file %s\n", path_.c_str());
        }
        if (action_ == AttachAction::Decode) action_ = AttachAction::Ignore;
    }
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
            if (!complete || byteCount_ == 0) file_.Remove();
            written = complete && byteCount_ > 0;
            lost = !complete;
        }
        if (notUu) {
            if (sink_ != nullptr && consumed_)
                sink_->RestoreEncodedText(consumedBegin_, consumedEnd_);
        } else if (lost) {
            std::fputs("\r", stderr);
            logprintf(log_, "! Error writing decoded file %s, attachment left as text\n",
                      path_.c_str());
            if (sink_ != nullptr && consumed_)
                sink_->RestoreEncodedText(consumedBegin_, consumedEnd_);
        } else if (context_.setting != AttachAction::Ignore &&
                   !(action_ == AttachAction::Decode && byteCount_ == 0)) {
            Announce();
        }
    } else {
        written = action_ == AttachAction::Decode && byteCount_ > 0;
        if (!written) Unreserve(path_);
    }
    // The file-attach subject lists only files that are really there.
    if (written && !context_.place.news) {
        AddToSubject(DisplayName(path_));
        hasFiles_ = true;
    }
    state_ = State::None;
    action_ = AttachAction::Ignore;
    scan_.attachName.clear();
    path_.clear();
    consumed_ = false;
}

void AttachmentDecoder::Announce() {
    const char *encoding = state_ == State::Uu ? "UU" : "MIME";
    const char *renamed = autoRenamed_ ? " (auto-renamed)" : "";
    std::string_view display = DisplayName(path_);
    std::fputs("\r", stderr);
    logprintf(log_, "* %s %s-encoded file %.*s (%ld bytes)%s\n", ActionWord(action_), encoding,
              static_cast<int>(display.size()), display.data(), byteCount_, renamed);
    if (action_ != AttachAction::Ignore && !context_.ignoredText && sink_ != nullptr) {
        char text[kMaxAttachName + 128];
        int length =
            std::snprintf(text, sizeof text, "[Quorvale %s %s-encoded file %.*s (%ld bytes)%s]\r\n",
                          ActionWord(action_), encoding, static_cast<int>(display.size()),
                          display.data(), byteCount_, renamed);
        if (length > 0)
            sink_->WriteAnnouncement(
                std::string_view(text, std::min(static_cast<size_t>(length), sizeof text - 1)));
    }
    filesAnnounced_++;
}

void AttachmentDecoder::AddToSubject(std::string_view name) {
    size_t grown = subject_.size() + (subject_.empty() ? 0 : 1) + name.size();
    if (grown >= kAttachSubjectBelow) return;
    if (!subject_.empty()) subject_.push_back(' ');
    subject_.append(name);
}

void AttachmentDecoder::Unreserve(const std::string &path) {
    auto it = std::find(reserved_.begin(), reserved_.end(), path);
    if (it != reserved_.end()) reserved_.erase(it);
}

void AttachmentDecoder::NoteConsumed(uint64_t begin, uint64_t end) {
    if (!consumed_) consumedBegin_ = begin;
    consumed_ = true;
    consumedEnd_ = end;
}

void AttachmentDecoder::Flush() {
    if (buffered_ > 0 && file_.IsOpen()) file_.Write(buffer_.data(), buffered_);
    buffered_ = 0;
}

void AttachmentDecoder::PutByte(unsigned value) {
    buffer_[buffered_++] = static_cast<unsigned char>(value & 0xFF);
}

void AttachmentDecoder::DecodeBase64(std::string_view line) {
    size_t valued = 0;
    for (char c : line)
        if (Base64Value(c) >= 0) valued++;
    long count = static_cast<long>(valued * 3 / 4);
    byteCount_ += count;
    if (!file_.IsOpen() || file_.Failed()) return;
    long produced = 0;
    for (size_t g = 0; g < line.size() && produced < count; g += 4) {
        int v[4];
        for (size_t k = 0; k < 4; k++) v[k] = g + k < line.size() ? Base64Value(line[g + k]) : -1;
        if (buffered_ > kDecodeFlushMark) Flush();
        // Each byte needs both characters it is made of; invalid ones give nothing.
        if (v[0] >= 0 && v[1] >= 0 && produced < count) {
            PutByte(static_cast<unsigned>(v[0] << 2 | v[1] >> 4));
            produced++;
        }
        if (v[1] >= 0 && v[2] >= 0 && produced < count) {
            PutByte(static_cast<unsigned>((v[1] & 15) << 4 | v[2] >> 2));
            produced++;
        }
        if (v[2] >= 0 && v[3] >= 0 && produced < count) {
            PutByte(static_cast<unsigned>((v[2] & 3) << 6 | v[3]));
            produced++;
        }
    }
}

void AttachmentDecoder::DecodeUu(std::string_view line, unsigned count) {
    if (!file_.IsOpen() || file_.Failed()) return;
    auto value = [&](size_t i) { return i < line.size() ? UuValue(line[i]) : 0u; };
    for (unsigned k = 0; k < count; k += 3) {
        size_t at = 1 + static_cast<size_t>(k / 3) * 4;
        unsigned a = value(at), b = value(at + 1), c = value(at + 2), d = value(at + 3);
        if (buffered_ > kDecodeFlushMark) Flush();
        PutByte(a << 2 | b >> 4);
        if (k + 1 < count) PutByte((b & 15) << 4 | c >> 2);
        if (k + 2 < count) PutByte((c & 3) << 6 | d);
    }
}

}  // namespace qv
