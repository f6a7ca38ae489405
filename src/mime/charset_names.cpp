// charset_names.cpp - MIME charset names and their iconv names.

#include "mime/charset_names.h"

#include "common/text.h"
#include "mime/mime_limits.h"

namespace qv {

namespace {

struct CharsetAlias {
    std::string_view name;   // as written in messages (compared without case)
    std::string_view iconv;  // what iconv calls the charset
};

// Names that mail programs write and iconv does not know.
constexpr CharsetAlias kIconvLacks[] = {
    {"ks_c_5601-1987", "CP949"},   {"ks_c_5601-1989", "CP949"},
    {"iso-8859-8-i", "ISO-8859-8"}, {"iso-8859-6-i", "ISO-8859-6"},
    {"x-sjis", "SHIFT_JIS"},       {"x-mac-roman", "MACINTOSH"},
    {"x-mac-cyrillic", "MAC-CYRILLIC"}, {"x-cp1250", "CP1250"},
    {"x-cp1251", "CP1251"},        {"unicode-1-1-utf-7", "UTF-7"},
    {"x-user-defined", "ISO-8859-1"}, {"x-unknown", "ISO-8859-1"},
    {"unknown-8bit", "ISO-8859-1"},
};

// Spellings of one charset, for SameCharsetName; the first is the key.
constexpr std::string_view kSynonyms[][4] = {
    {"UTF8", "", "", ""},
    {"ISO88591", "LATIN1", "L1", "ISOIR100"},
    {"ISO88592", "LATIN2", "L2", ""},
    {"ISO885915", "LATIN9", "LATIN0", ""},
    {"CP1250", "WINDOWS1250", "", ""},
    {"CP1251", "WINDOWS1251", "", ""},
    {"CP1252", "WINDOWS1252", "", ""},
    {"CP437", "IBM437", "437", ""},
    {"CP866", "IBM866", "866", ""},
    {"USASCII", "ASCII", "ANSIX3.41968", "US"},
};

// Upper case without "-" and "_": "utf-8" and "UTF_8" are one name.
std::string Squeezed(std::string_view name) {
    std::string out;
    for (char c : name)
        if (c != '-' && c != '_') out.push_back(ToUpperAscii(c));
    return out;
}

std::string_view Canonical(const std::string &squeezed) {
    for (const auto &row : kSynonyms)
        for (std::string_view s : row)
            if (!s.empty() && s == squeezed) return row[0];
    return squeezed;
}

std::string_view Trimmed(std::string_view name) {
    while (!name.empty() && (IsAsciiSpace(name.front()) || name.front() == '"' ||
                             name.front() == '\''))
        name.remove_prefix(1);
    while (!name.empty() &&
           (IsAsciiSpace(name.back()) || name.back() == '"' || name.back() == '\''))
        name.remove_suffix(1);
    return name;
}

}  // namespace

std::string IconvCharsetName(std::string_view mimeName) {
    std::string_view name = Trimmed(mimeName);
    // RFC 2231 adds a language to the charset of an encoded word: "utf-8*en".
    name = name.substr(0, name.find('*'));
    if (name.empty() || name.size() > kMaxCharsetName) return {};
    for (const CharsetAlias &alias : kIconvLacks)
        if (EqualsNoCase(name, alias.name)) return std::string(alias.iconv);
    return std::string(name);
}

bool IsUndeclaredCharset(std::string_view mimeName) {
    std::string name = IconvCharsetName(mimeName);
    return name.empty() || Canonical(Squeezed(name)) == "USASCII";
}

bool SameCharsetName(std::string_view a, std::string_view b) {
    return Canonical(Squeezed(a)) == Canonical(Squeezed(b));
}

}  // namespace qv
