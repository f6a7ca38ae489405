// export_charsets.cpp - text and header charsets of exported messages.

#include "export/export_charsets.h"

#include "common/limits.h"
#include "common/text.h"
#include "export/export_limits.h"
#include "export/message_addressing.h"
#include "mime/charset_names.h"
#include "mime/utf8_text.h"

namespace qv {

namespace {

// Decides per message whether its text is converted, and into what. Prepare runs first and sets
// active_, the body's converter and the header source; Body and the two Append methods then work
// from that state until the next Prepare. Converters and charset lookups are kept between
// messages.
constexpr std::string_view kUtf8 = "UTF-8";
constexpr std::string_view kUtf8Label = "utf-8";

}  // namespace

// Failed lookups are remembered too, as an empty optional. The pointer leads into the map, so it
// is good only until a later call clears the map.
const FidoCharset *ExportCharsets::Named(const std::string &chrs) {
    auto it = named_.find(chrs);
    if (it == named_.end()) {
        // Distinct CHRS texts remembered; hostile packets cannot grow it.
        if (named_.size() >= kMaxChrsNames) named_.clear();
        FidoCharset charset;
        std::optional<FidoCharset> found;
        if (LookUpFidoCharset(chrs, charset) == FidoCharsetCheck::Ok) found = charset;
        it = named_.emplace(chrs, found).first;
    }
    return it->second ? &*it->second : nullptr;
}

void ExportCharsets::Prepare(ExportMessage &msg) {
    // Cleared first because the early returns leave headerSource_ and body_ as the previous
    // message set them.
    active_ = false;
    if (!Enabled()) return;
    const FidoCharset *source = nullptr;
    std::string label;
    if (!msg.chrs.empty()) {
        // A CHRS kludge that names no charset iconv knows: the text's
        // charset is not known, and it goes as it is.
        source = Named(msg.chrs);
        if (source == nullptr) return;
        label = msg.charset;
    } else {
        source = areas_.ForArea(msg.area);
        if (source == nullptr) return;
        label = MimeCharsetFor(config_, source->chrsName);
    }
    if (IsUndeclaredCharset(label)) label = kUtf8Label;
    msg.charset = CopyCut(label, kMaxText);
    active_ = true;

    std::string target = IconvCharsetName(msg.charset);
    if (bodyCache_.Target() != target) bodyCache_.SetTarget(target);
    ConverterCache::Entry *entry = bodyCache_.Find(source->iconvName);
    // No converter is set when the source is already in the target charset or is not found.
    body_.converter = entry != nullptr && !entry->sameAsTarget ? entry : nullptr;
    // ASCII can skip conversion only if both charsets keep it unchanged.
    body_.asciiPasses = entry != nullptr && entry->shape.asciiTransparent &&
                        bodyCache_.TargetShape().asciiTransparent;
    body_.utf8Source = source->utf8;

    // Header text goes through UTF-8 whatever the MIME charset is, so this target is set just
    // once.
    if (headerCache_.Target().empty()) headerCache_.SetTarget(kUtf8);
    headerSource_ = headerCache_.Find(source->iconvName);
    if (encoderCharset_ != msg.charset) {
        // A MIME charset iconv does not know: the words are UTF-8.
        encoder_.SetCharset(msg.charset, target);
        encoderCharset_ = msg.charset;
    }
}

size_t ExportCharsets::AppendMessageText(std::string_view text, size_t column,
                                         std::string &out) {
    // Plain ASCII needs no encoded words, so it is appended unchanged and the column grows by its
    // length.
    if (!active_ || headerSource_ == nullptr || IsAscii(text)) {
        out += text;
        return column + text.size();
    }
    if (headerSource_->sameAsTarget) return encoder_.Append(text, column, out);
    utf8_.clear();
    headerSource_->Convert(text, utf8_);
    return encoder_.Append(utf8_, column, out);
}

size_t ExportCharsets::AppendSettingsText(std::string_view text, size_t column,
                                          std::string &out) {
    // Settings text that is valid UTF-8 must bypass the message's converter, which would read its
    // bytes in the wrong charset.
    if (active_ && !IsAscii(text) && IsValidUtf8(text)) return encoder_.Append(text, column, out);
    return AppendMessageText(text, column, out);
}

}  // namespace qv
