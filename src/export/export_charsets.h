// export_charsets.h - ExportCharsets: the charsets of an exported message on
// a node that sets FidoCharSet or AreaCharSet.  The message's text is in
// the charset its CHRS kludge names, else in its area's (AreaCharSet, else
// FidoCharSet).  It is written in the MIME charset that CharSetMap gives for
// that charset, else in DefCharSet, and in UTF-8 where that names none or
// US-ASCII (which cannot carry the text): the body's lines are transcoded
// into it, and header values from the message (names, subject) or from the
// settings (Organization, a Route's subject) that hold eight-bit characters
// become RFC 2047 encoded words in it, folded.  A message whose CHRS names
// a charset that is not known, or that has no charset at all, is written as
// received.  A node that sets neither keyword sees nothing of this.
// Prints nothing.

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "export/body_conversion.h"
#include "export/export_message.h"
#include "frame/area_charsets.h"
#include "frame/gateway_config.h"
#include "mime/converter_cache.h"
#include "mime/encoded_word_encoder.h"

namespace qv {

class ExportCharsets {
  public:
    explicit ExportCharsets(const GatewayConfig &config) : config_(config), areas_(config) {}

    bool Enabled() const { return areas_.Enabled(); }

    // Sets up the message whose CHRS text, area and charset (ChooseCharset)
    // are known: its MIME charset replaces msg.charset when its text's
    // charset is known.
    void Prepare(ExportMessage &msg);
    // The message's text is transcoded (Prepare found its charset).
    bool Active() const { return active_; }
    // How its body's lines go into its MIME charset; null when they go as
    // they are.
    const BodyTranscode *Body() const { return active_ ? &body_ : nullptr; }

    // Appends a header value of the message, in its text's charset, to
    // `out`, where it starts at `column`; returns the column after it.
    size_t AppendMessageText(std::string_view text, size_t column, std::string &out);
    // The same for a value from the settings: UTF-8 when it is UTF-8, else
    // taken to be in the message's charset.
    size_t AppendSettingsText(std::string_view text, size_t column, std::string &out);

  private:
    // The charset a CHRS text names, or none; looked up once per run.
    const FidoCharset *Named(const std::string &chrs);

    const GatewayConfig &config_;
    AreaCharsets areas_;
    std::unordered_map<std::string, std::optional<FidoCharset>> named_;  // by CHRS text
    bool active_ = false;
    ConverterCache bodyCache_;    // into the MIME charset
    ConverterCache headerCache_;  // into UTF-8, for the encoded words
    ConverterCache::Entry *headerSource_ = nullptr;
    BodyTranscode body_;
    HeaderTextEncoder encoder_;
    std::string encoderCharset_;
    std::string utf8_;
};

}  // namespace qv
