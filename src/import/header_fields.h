// header_fields.h - ApplyHeaderLine: recognises one unfolded RFC 822 /
// RFC 1036 header line of an imported message and fills the fields of the
// message in work.  Lines of other names are left to the text pass
// (kludges).  Prints nothing.

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/limits.h"
#include "frame/import_message.h"
#include "import/header_parsers.h"

namespace qv {

// Work space of the header parsers, kept across lines and messages so that
// no line needs an allocation of its own.
struct HeaderScratch {
    std::string unescaped;
    AddressEntry entry;
    // Where names, the subject, the organization and X-Comment-To are cut:
    // the field limit, or more when they are decoded before they are cut.
    size_t textLimit = kMaxText;
};

// Recognises `line` (an unfolded header line) by its name and fills
// `msg`.  `areaName` is the area of the AREAS line: that newsgroup is
// the message's own and not a cross-posted one.  True when the line was one
// of the recognised headers.
bool ApplyHeaderLine(std::string_view line, std::string_view areaName, ImportMessage &msg,
                     HeaderScratch &scratch);

}  // namespace qv
