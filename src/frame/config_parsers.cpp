// config_parsers.cpp - value parsers with their configuration warnings.

#include "frame/config_parsers.h"

#include "common/config_values.h"
#include "common/limits.h"
#include "common/text.h"
#include "ftn/fido_charset.h"

namespace qv {

// Parses single configuration values and turns failures into warnings at the line being read. Most
// of these functions store a result even when they warn, so a caller that wants to keep the old
// value must check before storing.
void ReadFtnAddress(const ConfigLine &line, std::string_view text, FtnAddress &addr) {
    if (!ParseFtnAddress(text, addr)) line.Warn("invalid FTN address");
}

void ReadEmail(const ConfigLine &line, std::string_view text, std::string &email) {
    email = CopyCut(text, kMaxText);
    if (text.find('@') == std::string_view::npos) line.Warn("invalid email address");
}

// Returns the value read, not whether the text was valid: false can mean "No" or a refused text.
bool ReadYesNo(const ConfigLine &line, std::string_view text, bool &value) {
    if (!ParseYesNo(text, value)) line.Warn("invalid Yes/No parameter");
    return value;
}

void ReadNumber(const ConfigLine &line, std::string_view text, uint16_t &value) {
    if (!ParseUnsigned16(text, value)) line.Warn("invalid number");
}

void ReadNumber(const ConfigLine &line, std::string_view text, uint32_t &value) {
    if (!ParseUnsigned32(text, value)) line.Warn("invalid number");
}

bool CheckFidoCharsetName(const ConfigLine &line, std::string_view name) {
    // Only needed as a destination for the lookup; callers keep the name, not this result.
    FidoCharset charset;
    switch (LookUpFidoCharset(name, charset)) {
        case FidoCharsetCheck::Ok:
            return true;
        case FidoCharsetCheck::Unknown:
            line.Warn("unknown character set");
            return false;
        case FidoCharsetCheck::Unsuitable:
            line.Warn("character set unfit for Fidonet text");
            return false;
    }
    // Reached only if the lookup returns a value outside the three cases, which then counts as
    // refused.
    return false;
}

void ReadDirectory(std::string_view text, std::string &dir) {
    dir = DirectoryValue(text, kMaxPath);
}

}  // namespace qv
