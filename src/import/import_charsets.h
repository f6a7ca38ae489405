// import_charsets.h - ImportCharsets: the Fidonet charset of an imported
// message.  A node that sets FidoCharSet or AreaCharSet has its header
// values kept whole by the first pass (HeaderScratch::textLimit); once the
// message's area is final, Prepare decodes its names, subject and
// organization (RFC 2047 encoded words, raw eight-bit text) and writes them
// in the area's charset, cut at the field limit on a character boundary;
// the CHRS kludge names that charset with its level; and the body's lines
// are transcoded from their MIME part's charset (TextTranscoder).  An area
// that neither keyword gives a charset keeps the text as received (and the
// CHRS name of CharSetMap); its header values are decoded into the
// message's own charset, the one the text is in.  A node that sets neither
// keyword sees nothing of this.  Prints nothing.

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frame/area_charsets.h"
#include "frame/gateway_config.h"
#include "frame/import_message.h"
#include "mime/charset_converter.h"
#include "mime/encoded_word_decoder.h"
#include "mime/text_transcoder.h"

namespace qv {

class ImportCharsets {
  public:
    explicit ImportCharsets(const GatewayConfig &config) : areas_(config) {}

    bool Enabled() const { return areas_.Enabled(); }

    // Sets the message's Fidonet charset by its target area and converts
    // its header values; `transcoder` is set up for its body (off when the
    // body is written as received).  `recipientNameFromSettings`: the
    // recipient name came from the settings (an AddrMap name), not from the
    // message: it is read as UTF-8 when it is UTF-8 and kept otherwise.
    void Prepare(ImportMessage &msg, bool recipientNameFromSettings, TextTranscoder &transcoder);

  private:
    // The Fidonet charset the text of a message in `mimeCharset` is in
    // when it is written as received (ISO-8859-1 when it names none fit).
    const FidoCharset &ReceivedCharset(std::string_view mimeCharset);
    // `field` (raw header text) decoded, in `target`, cut at the field limit.
    void ConvertField(std::string &field, std::string_view mimeCharset, const FidoCharset &target);
    // `field` from the settings: UTF-8 into `target`, anything else kept.
    void ConvertSettingsText(std::string &field, const FidoCharset &target);
    // UTF-8 in `utf8_` into `target`, replacing `field`.
    void FromUtf8(std::string &field, const FidoCharset &target);

    AreaCharsets areas_;
    HeaderTextDecoder decoder_;
    std::vector<std::pair<std::string, CharsetConverter>> fromUtf8_;  // by target
    std::unordered_map<std::string, std::optional<FidoCharset>> received_;  // by MIME name
    FidoCharset latin1_;
    std::string utf8_;
};

}  // namespace qv
