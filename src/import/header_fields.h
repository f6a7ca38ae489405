// header_fields.h - HeaderFields: what the import header pass learns from
// the RFC 822 / RFC 1036 header lines of one message, and
// ApplyHeaderLine, which recognises one unfolded header line and fills the
// fields.  Lines of other names are left to the text pass (kludges).
// Prints nothing.

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "import/header_parsers.h"

namespace qv {

struct HeaderFields {
    std::string senderAddress, senderName;
    std::string recipientAddress, recipientName;
    std::string replyAddress, replyName;
    std::vector<FurtherRecipient> furtherRecipients;  // at most kMaxImportRecipients
    std::string subject;
    std::string sender;
    std::string xFrom;
    std::string organization;
    std::string messageId;
    std::string replyId;
    std::string mailPassword;              // at most kMaxShortText
    std::vector<std::string> crossPosted;  // at most kMaxImportGroups
    ImportDate date;

    // Clears every field and presets the date (1 January 1970, 00:00:00).
    void Clear();
};

// Work space of the header parsers, kept across lines and messages so that
// no line needs an allocation of its own.
struct HeaderScratch {
    std::string unescaped;
    AddressEntry entry;
};

// Recognises `line` (an unfolded header line) by its name and fills
// `fields`.  `areaName` is the area of the AREAS line: that newsgroup is
// the message's own and not a cross-posted one.  True when the line was one
// of the recognised headers.
bool ApplyHeaderLine(std::string_view line, std::string_view areaName, HeaderFields &fields,
                     HeaderScratch &scratch);

}  // namespace qv
