// import_charsets.cpp - header values and body charset of imported messages.

#include "import/import_charsets.h"

#include "common/limits.h"
#include "mime/charset_names.h"
#include "mime/mime_limits.h"
#include "mime/utf8_text.h"

namespace qv {

namespace {

// Header values pass through one shared buffer, utf8_: a field is decoded or copied into it as
// UTF-8, then written back in the target charset and cut at the field limit. Prepare drives this
// for each message, choosing the target before it touches a field. Charset lookups and open
// converters are kept from one message to the next.
constexpr std::string_view kLatin1 = "LATIN-1";
// Distinct MIME charset names remembered; hostile mail cannot grow it.
constexpr size_t kMaxReceivedCharsets = 64;

}  // namespace

// The result refers to a cached entry or to latin1_. A later call may clear the cache, so use it
// only for the current message.
const FidoCharset &ImportCharsets::ReceivedCharset(std::string_view mimeCharset) {
    if (latin1_.iconvName.empty()) LookUpFidoCharset(kLatin1, latin1_);
    if (IsUndeclaredCharset(mimeCharset)) return latin1_;
    std::string name = IconvCharsetName(mimeCharset);
    auto it = received_.find(name);
    if (it == received_.end()) {
        if (received_.size() >= kMaxReceivedCharsets) received_.clear();
        FidoCharset charset;
        std::optional<FidoCharset> found;
        // A failed lookup is stored as an empty optional, so the same name goes straight to
        // Latin-1 next time.
        if (LookUpFidoCharset(name, charset) == FidoCharsetCheck::Ok) found = charset;
        it = received_.emplace(name, found).first;
    }
    return it->second ? *it->second : latin1_;
}

// Uses up utf8_: the swap leaves the emptied field there, so the buffer must be refilled before
// each call.
void ImportCharsets::FromUtf8(std::string &field, const FidoCharset &target) {
    field.clear();
    if (target.utf8) {
        field.swap(utf8_);
        return;
    }
    auto it = fromUtf8_.begin();
    while (it != fromUtf8_.end() && it->first != target.iconvName) ++it;
    if (it == fromUtf8_.end()) {
        CharsetConverter converter;
        converter.Open("UTF-8", target.iconvName);
        // A converter that failed to open is stored too, so opening is not tried again for every
        // field.
        it = fromUtf8_.insert(fromUtf8_.end(), {target.iconvName, std::move(converter)});
    }
    if (it->second.IsOpen())
        it->second.Convert(utf8_, field);
    else
        field.swap(utf8_);
}

void ImportCharsets::ConvertField(std::string &field, std::string_view mimeCharset,
                                  const FidoCharset &target) {
    decoder_.Decode(field, mimeCharset, utf8_);
    FromUtf8(field, target);
    CutAtCharacter(field, kMaxText, target.utf8);
}

void ImportCharsets::ConvertSettingsText(std::string &field, const FidoCharset &target) {
    if (!IsAscii(field) && IsValidUtf8(field)) {
        utf8_ = field;
        FromUtf8(field, target);
    }
    // Text that skipped the conversion, ASCII or invalid UTF-8, still has to meet the field limit.
    CutAtCharacter(field, kMaxText, target.utf8);
}

void ImportCharsets::Prepare(ImportMessage &msg, bool recipientNameFromSettings,
                             TextTranscoder &transcoder) {
    msg.textCharset.clear();
    msg.fidoUtf8 = false;
    msg.eightBitLetters = false;
    if (!Enabled()) {
        transcoder.SetTarget("");
        return;
    }
    const FidoCharset *target = areas_.ForArea(msg.targetArea);
    if (target != nullptr) {
        msg.textCharset = target->iconvName;
        msg.fidoCharset = ChrsKludgeValue(*target);
    } else {
        // textCharset stays empty here: only the header values are converted.
        target = &ReceivedCharset(msg.charset);
    }
    msg.fidoUtf8 = target->utf8;
    msg.eightBitLetters = true;
    for (std::string *field : {&msg.subject, &msg.senderName, &msg.replyName, &msg.organization})
        ConvertField(*field, msg.charset, *target);
    if (recipientNameFromSettings) {
        ConvertSettingsText(msg.recipientName, *target);
        ConvertSettingsText(msg.junkToName, *target);
    } else {
        ConvertField(msg.recipientName, msg.charset, *target);
        ConvertField(msg.junkToName, msg.charset, *target);
    }
    for (FurtherRecipient &r : msg.furtherRecipients) ConvertField(r.name, msg.charset, *target);
    // Set for each message, because the caller reuses the transcoder and it would otherwise keep
    // the previous area's target.
    transcoder.SetTarget(msg.textCharset);
}

}  // namespace qv
