// config_parsers.h - the gateway's value parsers with their warnings.
// Each parses the parameter text of one configuration line into a
// destination and warns through line.Warn when the text is not valid.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.h"
#include "frame/config_reader.h"
#include "ftn/ftn_address.h"

namespace qv {

// 4D address; "invalid FTN address" leaves the numbers read so far.
void ReadFtnAddress(const ConfigLine &line, std::string_view text, FtnAddress &addr);
// First 127 characters; "invalid email address" without an at-sign (the
// text is stored all the same).
void ReadEmail(const ConfigLine &line, std::string_view text, std::string &email);
// Yes 1, No 0, the whole text; "invalid Yes/No parameter" gives No.
bool ReadYesNo(const ConfigLine &line, std::string_view text, bool &value);
// Unsigned decimals; "invalid number" gives 0.
void ReadNumber(const ConfigLine &line, std::string_view text, uint16_t &value);
void ReadNumber(const ConfigLine &line, std::string_view text, uint32_t &value);
// A Fidonet charset name (FidoCharSet, AreaCharSet): false after the
// warning "unknown character set" (iconv knows it not) or "character set
// unfit for Fidonet text" (UTF-16, shift states, several bytes per
// character other than UTF-8).
bool CheckFidoCharsetName(const ConfigLine &line, std::string_view name);
// Directory: first 79 characters, separator appended when it fits.
void ReadDirectory(std::string_view text, std::string &dir);

// Index of `text` in `words` (compared whole, case ignored), or -1.
template <size_t N>
int WordIndex(std::string_view text, const char *const (&words)[N]) {
    for (size_t i = 0; i < N; i++)
        if (EqualsNoCase(text, words[i])) return static_cast<int>(i);
    return -1;
}

}  // namespace qv
