// fido_charset.cpp - Fidonet charset names, CHRS levels and iconv names.

#include "ftn/fido_charset.h"

#include "common/text.h"
#include "mime/charset_converter.h"
#include "mime/charset_names.h"
#include "mime/mime_limits.h"

namespace qv {

namespace {

// Turns a charset name into its Fidonet name, CHRS level and iconv name. LookUpFidoCharset strips
// a written level, searches the fixed table through FindFidoName and falls back on
// IconvCharsetName for names the table lacks. Either way ProbeCharset then decides whether the set
// exists and can be used, so a table row alone is no guarantee of success. ChrsKludgeValue writes
// such a result as kludge text, and IconvNameOfChrs runs the lookup for the iconv name alone.
struct FidoName {
    std::string_view chrs;     // the name written in CHRS kludges
    int level;
    std::string_view iconv;    // the name iconv knows
    std::string_view aliases;  // other names, separated by blanks
};

// FTS-5003 names and the older ones still met in CHRS kludges; the ISO 646
// national sets of level 1 that iconv has.
constexpr FidoName kFidoNames[] = {
    {"CP437", 2, "CP437", "IBMPC IBM437 437"},
    {"CP850", 2, "CP850", "IBM850 850"},
    {"CP852", 2, "CP852", "IBM852 852"},
    {"CP865", 2, "CP865", "IBM865 865"},
    {"CP866", 2, "CP866", "+7_FIDO +7 ALT IBM866 866"},
    {"CP1125", 2, "CP1125", "RUSCII"},
    {"CP1250", 2, "CP1250", "WINDOWS-1250"},
    {"CP1251", 2, "CP1251", "WINDOWS-1251"},
    {"CP1252", 2, "CP1252", "WINDOWS-1252"},
    {"CP1253", 2, "CP1253", "WINDOWS-1253"},
    {"CP1254", 2, "CP1254", "WINDOWS-1254"},
    {"CP1257", 2, "CP1257", "WINDOWS-1257"},
    {"LATIN-1", 2, "ISO-8859-1", "ISO-8859-1 ISO8859-1 ISO_8859-1 LATIN1 L1"},
    {"LATIN-2", 2, "ISO-8859-2", "ISO-8859-2 ISO8859-2 LATIN2 L2"},
    {"LATIN-5", 2, "ISO-8859-9", "ISO-8859-9 ISO8859-9 LATIN5 L5"},
    {"LATIN-9", 2, "ISO-8859-15", "ISO-8859-15 ISO8859-15 LATIN9 LATIN-0"},
    {"KOI8-R", 2, "KOI8-R", ""},
    {"KOI8-U", 2, "KOI8-U", ""},
    {"MAC", 2, "MACINTOSH", "MACINTOSH CP10000 MAC-ROMAN"},
    {"UTF-8", 4, "UTF-8", "UTF8"},
    {"ASCII", 1, "ANSI_X3.4-1968", "US-ASCII"},
    {"CANADIAN", 1, "CSA_Z243.4-1985-1", ""},
    {"FINNISH", 1, "SEN_850200_B", ""},
    {"FRENCH", 1, "NF_Z_62-010", ""},
    {"GERMAN", 1, "DIN_66003", ""},
    {"ITALIAN", 1, "IT", ""},
    {"NORWEIG", 1, "NS_4551-1", ""},
    {"PORTU", 1, "PT", ""},
    {"SPANISH", 1, "ES", ""},
    {"SWEDISH", 1, "SEN_850200_B", ""},
    {"UK", 1, "BS_4730", ""},
};

// The name without a level after a blank or "#" ("CP866 2", "IBMPC#2").
std::string_view WithoutLevel(std::string_view name) {
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    // Without a blank or "#" the search gives npos and substr keeps the whole name. A name that
    // begins with "#" becomes empty, which LookUpFidoCharset reports as Unknown.
    return name.substr(0, name.find_first_of(" #"));
}

// Walks the blank-separated list by cutting aliases off its front. The last alias has no blank
// after it, so npos both takes the rest of the text and ends the loop. An empty list matches
// nothing.
bool HasAlias(std::string_view aliases, std::string_view name) {
    while (!aliases.empty()) {
        size_t blank = aliases.find(' ');
        std::string_view alias = aliases.substr(0, blank);
        if (EqualsNoCase(alias, name) || SameCharsetName(alias, name)) return true;
        if (blank == std::string_view::npos) break;
        aliases.remove_prefix(blank + 1);
    }
    return false;
}

// Two passes let a Fidonet name or alias in any row win over an iconv name in an earlier one. The
// second pass leaves out level 1, where an iconv name need not point to one row: SEN_850200_B
// stands for both FINNISH and SWEDISH. The pointer refers to the constant table, so it stays
// valid.
const FidoName *FindFidoName(std::string_view name) {
    for (const FidoName &f : kFidoNames)
        if (EqualsNoCase(f.chrs, name) || HasAlias(f.aliases, name)) return &f;
    // A name iconv gives one of them by ("ISO_8859-1", "latin1").
    for (const FidoName &f : kFidoNames)
        if (f.level != 1 && SameCharsetName(f.iconv, name)) return &f;
    return nullptr;
}

}  // namespace

FidoCharsetCheck LookUpFidoCharset(std::string_view name, FidoCharset &out) {
    name = WithoutLevel(name);
    if (name.empty() || name.size() > kMaxCharsetName) return FidoCharsetCheck::Unknown;
    const FidoName *known = FindFidoName(name);
    std::string iconv = known ? std::string(known->iconv) : IconvCharsetName(name);
    // Table names are probed too, since the iconv in use may lack a set that the table lists.
    CharsetShape shape = ProbeCharset(iconv);
    if (!shape.known) return FidoCharsetCheck::Unknown;
    // Seven-bit national sets (ISO 646) are Fidonet's level 1.
    if (!shape.utf8 && !(shape.singleByte && (shape.asciiTransparent || shape.sevenBit)))
        return FidoCharsetCheck::Unsuitable;
    // `out` is written only from here on, so after Unknown or Unsuitable it still holds what the
    // caller had in it.
    out.iconvName = iconv;
    out.utf8 = shape.utf8;
    // A known charset gets the table's main name and level, whatever was typed: "IBMPC#1" gives
    // "CP437" and 2.
    if (known) {
        out.chrsName = known->chrs;
        out.level = known->level;
    } else {
        out.chrsName = ToUpperAscii(name);
        // What is neither UTF-8 nor seven-bit has passed the test above as a single-byte set that
        // keeps ASCII, hence level 2.
        out.level = shape.utf8 ? 4 : shape.sevenBit ? 1 : 2;
    }
    return FidoCharsetCheck::Ok;
}

std::string ChrsKludgeValue(const FidoCharset &charset) {
    return charset.chrsName + " " + std::to_string(charset.level);
}

std::string IconvNameOfChrs(std::string_view chrs) {
    FidoCharset charset;
    return LookUpFidoCharset(chrs, charset) == FidoCharsetCheck::Ok ? charset.iconvName
                                                                   : std::string();
}

}  // namespace qv
