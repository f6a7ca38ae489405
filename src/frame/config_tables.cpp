// config_tables.cpp - the table keywords: one entry per line up to the
// table's maximum, with the syntax and warnings of each; Include and
// ListConfig; and the lookup over both keyword tables.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/config_line.h"
#include "common/limits.h"
#include "common/text.h"
#include "frame/config_keywords.h"
#include "frame/config_parsers.h"
#include "frame/find_word.h"
#include "frame/frame_limits.h"
#include "frame/list_config_entry.h"

namespace qv {

namespace {

using Line = ConfigLine;
using Text = std::string_view;

// The count test every table keyword starts with.
template <typename Table>
bool TableFull(const Line &line, const Table &table, size_t max, const char *keyword) {
    // The handlers make this test before they parse, so a line past the maximum adds nothing and
    // gets no syntax warnings. With a maximum of 256, the line that brings the size to 256 is
    // still taken and the next one is refused.
    if (table.size() < max) return false;
    char message[64];
    std::snprintf(message, sizeof message, "too many %s keywords", keyword);
    line.Warn(message);
    return true;
}

// Drops spaces but not tabs, and returns a view into the same storage. The handlers use it to
// remove the gap left when a marker is cut off the end of a text.
Text CutTrailingBlanks(Text text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Reads a decimal number at the start of `text` as a scanf conversion does
// (leading blanks, with `sign` an optional sign, at least one digit) and
// moves `text` past it.  Large values stop growing at kBig, which is out of
// every range the callers accept.
bool ScanNumber(Text &text, bool sign, long &value) {
    // The cap is applied after each digit, so the sum cannot overflow even a 32-bit long:
    // "9999999" is held at 1048576, and one more digit gives at most 10485769 before it is capped
    // again.
    constexpr long kBig = 1L << 20;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
    bool negative = false;
    if (sign && i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Neither `text` nor `value` has been changed yet, so a failed read leaves both as the caller
    // had them.
    if (i == text.size() || !IsAsciiDigit(text[i])) return false;
    value = 0;
    for (; i < text.size() && IsAsciiDigit(text[i]); i++)
        value = std::min(kBig, value * 10 + (text[i] - '0'));
    if (negative) value = -value;
    text.remove_prefix(i);
    return true;
}

// Reads "low-high": two numbers joined by "-", text after them ignored.
bool ScanRange(Text text, bool sign, long &low, long &high) {
    // After the first number `text` starts right behind its last digit, so the "-" must follow
    // directly: "2-6" gives 2 and 6, while "2 -6" fails. A blank after the "-" is accepted,
    // because ScanNumber skips leading blanks.
    if (!ScanNumber(text, sign, low) || text.empty() || text[0] != '-') return false;
    text.remove_prefix(1);
    return ScanNumber(text, sign, high);
}

// A zone or a zone range: "%u" or, when the word holds "-", "%u-%u".
bool ReadZoneRange(Text text, uint16_t &zoneLow, uint16_t &zoneHigh) {
    long low = 0, high = 0;
    bool ok = false;
    // A single zone becomes a range of one: "2" gives 2 to 2. A word such as "-5" takes the range
    // branch and fails there, because signs are off and no digit comes first.
    if (text.find('-') == Text::npos) {
        ok = ScanNumber(text, false, low);
        high = low;
    } else {
        ok = ScanRange(text, false, low, high);
    }
    // This must come before the casts: 65536 would otherwise wrap to zone 0.
    if (!ok || low > 0xFFFF || high > 0xFFFF) return false;
    zoneLow = static_cast<uint16_t>(low);
    zoneHigh = static_cast<uint16_t>(high);
    return true;
}

// A QuoteChar range "%d-%d": both 0 to 255, the first not above the second.
bool ReadByteRange(Text text, uint8_t &rangeLow, uint8_t &rangeHigh) {
    long low = 0, high = 0;
    // Each bound is tested on one side, and low <= high covers the rest, so both fit a uint8_t.
    // Signs are read so that "5--3" parses as 5 and -3 and is then refused by the order test.
    if (!ScanRange(text, true, low, high) || low < 0 || high > 255 || low > high) return false;
    rangeLow = static_cast<uint8_t>(low);
    rangeHigh = static_cast<uint8_t>(high);
    return true;
}

// Takes an address, an email with an optional reply address, and an optional name. Line order
// matters: GatewayPacketOptions uses the front entry of this table as the uplink.
void AddrMap(Line &line, Text text) {
    auto &table = line.config.AddrMap;
    if (TableFull(line, table, kMaxAddrMap, "AddrMap")) return;
    WordSplit first = SplitFirstWord(text);
    if (first.rest.empty()) return line.Warn("AddrMap misses parameter");
    WordSplit second = SplitFirstWord(first.rest);
    AddrMapEntry entry;
    ReadFtnAddress(line, first.word, entry.fido);
    Text email = second.word, replyTo;
    if (size_t comma = email.find(','); comma != Text::npos) {
        replyTo = email.substr(comma + 1);
        email = email.substr(0, comma);
    }
    ReadEmail(line, email, entry.email);
    if (!replyTo.empty()) ReadEmail(line, replyTo, entry.replyTo);
    entry.name = CopyCut(second.rest, kMaxText);
    table.push_back(std::move(entry));
}

// Shares the AddrMap table and its maximum, so an entry added here can also be the front one that
// serves as the uplink. Its email and reply address stay empty.
void Personal(Line &line, Text text) {
    line.Warn("obsolete keyword Personal");
    auto &table = line.config.AddrMap;
    if (TableFull(line, table, kMaxAddrMap, "AddrMap/Personal")) return;
    WordSplit first = SplitFirstWord(text);
    if (first.rest.empty()) return line.Warn("Personal misses parameter");
    AddrMapEntry entry;
    ReadFtnAddress(line, first.word, entry.fido);
    entry.name = CopyCut(first.rest, kMaxText);
    table.push_back(std::move(entry));
}

// The lookup by zone takes the first entry that covers the zone, so a line for zone 2 must stand
// before one for 1-6 to have an effect.
void FidoDomain(Line &line, Text text) {
    auto &table = line.config.FidoDomain;
    if (TableFull(line, table, kMaxFidoDomain, "FidoDomain")) return;
    WordSplit first = SplitFirstWord(text);
    if (first.rest.empty()) return line.Warn("FidoDomain misses parameter");
    FidoDomainEntry entry;
    if (!ReadZoneRange(first.word, entry.zoneLow, entry.zoneHigh))
        return line.Warn("FidoDomain has invalid parameter");
    // Stored whole, with a leading "#" kept, because that mark decides whether the text is a
    // domain form or a plain host.
    entry.domain = std::string(first.rest);
    table.push_back(std::move(entry));
}

void CharSetMap(Line &line, Text text) {
    auto &table = line.config.CharSetMap;
    if (TableFull(line, table, kMaxCharSetMap, "CharSetMap")) return;
    WordSplit first = SplitFirstWord(text);
    if (first.rest.empty()) return line.Warn("CharSetMap misses parameter");
    CharSetMapEntry entry;
    entry.fidoName = std::string(first.word);
    Text mime = first.rest;
    // Export is searched first and wins if both words occur. For "LATIN-1 iso-8859-1 Import" the
    // search finds Import at position 11 of the rest, and the MIME name becomes "iso-8859-1" once
    // the blank before it is cut.
    size_t at = FindWord("Export", mime);
    if (at != Text::npos) {
        entry.direction = MapDirection::Export;
    } else if ((at = FindWord("Import", mime)) != Text::npos) {
        entry.direction = MapDirection::Import;
    }
    // `at` holds the position from whichever search succeeded; npos means no direction word, so
    // the whole rest is the name and the direction stays Both.
    if (at != Text::npos) mime = CutTrailingBlanks(mime.substr(0, at));
    entry.mimeName = std::string(mime);
    table.push_back(std::move(entry));
}

void AreaCharSet(Line &line, Text text) {
    auto &table = line.config.AreaCharSet;
    if (TableFull(line, table, kMaxAreaCharSet, "AreaCharSet")) return;
    WordSplit first = SplitFirstWord(text);
    if (first.rest.empty()) return line.Warn("AreaCharSet misses parameter");
    AreaCharSetEntry entry;
    entry.area = ToUpperAscii(CopyCut(first.word, kMaxText));
    entry.charset = CopyCut(first.rest, kMaxText);
    // A charset name that fails the check drops the whole line, not just the name.
    if (!CheckFidoCharsetName(line, entry.charset)) return;
    table.push_back(std::move(entry));
}

void QuoteChar(Line &line, Text text) {
    auto &table = line.config.QuoteChar;
    if (TableFull(line, table, kMaxQuoteChar, "QuoteChar")) return;
    WordSplit first = SplitFirstWord(text);
    if (first.rest.empty()) return line.Warn("QuoteChar misses parameter");
    WordSplit ranges = SplitFirstWord(first.rest);
    QuoteCharEntry entry;
    entry.quoteChar = first.word.empty() ? '\0' : first.word[0];
    // The column range is required and the letter range optional: "> 1-5" stores columns 1 to 5
    // and leaves the letters at 0 to 0. A bad range in either place drops the entry.
    if (!ReadByteRange(ranges.word, entry.columnLow, entry.columnHigh) ||
        (!ranges.rest.empty() && !ReadByteRange(ranges.rest, entry.lettersLow, entry.lettersHigh)))
        return line.Warn("QuoteChar has invalid parameter");
    table.push_back(entry);
}

void QuoteMask(Line &line, Text text) {
    auto &table = line.config.QuoteMask;
    if (TableFull(line, table, kMaxQuoteMask, "QuoteMask")) return;
    table.emplace_back(text);
}

// The table and its maximum are template arguments, so one body serves the four handlers below.
// The category is copied as it stands when the line is read, so a later change of JunkCategory
// does not reach entries already stored.
template <std::vector<JunkEntry> GatewayConfig::*kTable, size_t kMax>
void JunkKeyword(Line &line, Text text, const char *keyword) {
    auto &table = line.config.*kTable;
    if (TableFull(line, table, kMax, keyword)) return;
    table.push_back(JunkEntry{line.config.JunkCategory, std::string(text)});
}

void JunkFrom(Line &line, Text text) {
    JunkKeyword<&GatewayConfig::JunkFrom, kMaxJunkFrom>(line, text, "JunkFrom");
}
void JunkSubj(Line &line, Text text) {
    JunkKeyword<&GatewayConfig::JunkSubj, kMaxJunkSubj>(line, text, "JunkSubj");
}
void JunkStr(Line &line, Text text) {
    JunkKeyword<&GatewayConfig::JunkStr, kMaxJunkStr>(line, text, "JunkStr");
}
void JunkGroup(Line &line, Text text) {
    JunkKeyword<&GatewayConfig::JunkGroup, kMaxJunkGroup>(line, text, "JunkGroup");
}

void AreaMap(Line &line, Text text) {
    auto &table = line.config.AreaMap;
    if (TableFull(line, table, kMaxAreaMap, "AreaMap")) return;
    WordSplit first = SplitFirstWord(text);
    if (first.rest.empty()) return line.Warn("AreaMap misses parameter");
    WordSplit second = SplitFirstWord(first.rest);
    AreaMapEntry entry;
    entry.area = ToUpperAscii(CopyCut(first.word, kMaxText));
    entry.group = CopyCut(second.word, kMaxText);
    if (!second.rest.empty()) {
        // The position in this list plus one is cast to MapDirection, so the order of the words
        // must match the order of the enum's values.
        int index = WordIndex(second.rest, {"import", "export"});
        // An unknown word only causes a warning; the entry is still added, with direction Both.
        if (index < 0)
            line.Warn("unknown direction");
        else
            entry.direction = static_cast<MapDirection>(index + 1);
    }
    table.push_back(std::move(entry));
}

void Route(Line &line, Text text) {
    auto &table = line.config.Route;
    if (TableFull(line, table, kMaxRoute, "Route")) return;
    WordSplit first = SplitFirstWord(text);
    if (first.rest.empty()) return line.Warn("Route misses parameter");
    WordSplit second = SplitFirstWord(first.rest);
    WordSplit third = SplitFirstWord(second.rest);
    constexpr Text kSubj = "SUBJ=";
    Text password, subject;
    // With the password left out, the subject takes its place as the third word and so cannot hold
    // blanks; anything after it is refused.
    if (StartsWithNoCase(third.word, kSubj)) {
        if (!third.rest.empty()) return line.Warn("Route has too many parameters");
        subject = third.word.substr(kSubj.size());
    } else {
        // After a password the subject is the whole rest of the line: "pw SUBJ=Hello all" gives
        // password "pw" and subject "Hello all".
        if (!third.rest.empty() && !StartsWithNoCase(third.rest, kSubj))
            return line.Warn("Route has invalid parameter");
        password = third.word;
        if (!third.rest.empty()) subject = third.rest.substr(kSubj.size());
    }
    RouteEntry entry;
    ReadFtnAddress(line, first.word, entry.node);
    ReadEmail(line, second.word, entry.email);
    entry.password = CopyCut(password, kMaxShortText);
    entry.subject = CopyCut(subject, kMaxText);
    table.push_back(std::move(entry));
}

void Alias(Line &line, Text text) {
    auto &table = line.config.Alias;
    if (TableFull(line, table, kMaxAlias, "Alias")) return;
    WordSplit first = SplitFirstWord(text);
    if (first.rest.empty()) return line.Warn("Alias misses parameter");
    AliasEntry entry;
    ReadEmail(line, first.word, entry.email);
    entry.name = CopyCut(first.rest, kMaxText);
    table.push_back(std::move(entry));
}

void MailingList(Line &line, Text text) {
    auto &table = line.config.MailingList;
    if (TableFull(line, table, kMaxMailingList, "MailingList")) return;
    WordSplit first = SplitFirstWord(text);
    WordSplit second = SplitFirstWord(first.rest);
    // The third part, the match text, is required, so testing its presence also covers a missing
    // address.
    if (second.rest.empty()) return line.Warn("MailingList misses parameter");
    MailingListEntry entry;
    entry.area = CopyCut(first.word, kMaxText);
    Text address = second.word, address2;
    if (size_t comma = address.find(','); comma != Text::npos) {
        address2 = address.substr(comma + 1);
        address = address.substr(0, comma);
    }
    ReadEmail(line, address, entry.address);
    if (!address2.empty()) ReadEmail(line, address2, entry.address2);
    Text match = second.rest, truncate, subject;
    constexpr Text kTruncate = "TRUNCATE=", kSubj = ";SUBJ:";
    // Both markers are matched with exact case, and ";SUBJ:" is looked for only behind
    // "TRUNCATE=". From "TRUNCATE=---- ;SUBJ:[dev]" the marker is found at 5, which gives the
    // subject "[dev]" and the truncate text "----".
    if (size_t at = match.find(kTruncate); at != Text::npos) {
        truncate = match.substr(at + kTruncate.size());
        match = CutTrailingBlanks(match.substr(0, at));
        if (size_t subj = truncate.find(kSubj); subj != Text::npos) {
            subject = truncate.substr(subj + kSubj.size());
            // The character before ";SUBJ:" separates it from the truncate text.
            truncate = subj == 0 ? Text() : truncate.substr(0, subj - 1);
        }
    }
    entry.matchText = CopyCut(match, kMaxText);
    entry.truncateText = CopyCut(truncate, kMaxText);
    entry.subjectText = CopyCut(subject, kMaxText);
    table.push_back(std::move(entry));
}

void IgnoreMessageText(Line &line, Text text) {
    auto &table = line.config.IgnoreMessageText;
    if (TableFull(line, table, kMaxIgnoreMessageText, "IgnoreMessageText")) return;
    table.emplace_back(text);
}

void ListConfig(Line &line, Text text) {
    if (line.config.ListConfigCount >= kMaxListConfig)
        return line.Warn("too many ListConfig keywords");
    // Without a loadList callback the line is simply counted; with one, only a successful load
    // uses up a place towards the maximum.
    bool added = !line.reader.loadList || line.reader.loadList(line, text);
    if (added) line.config.ListConfigCount++;
}

}  // namespace

// The null entry at the end stops the loop in FindConfigKeyword and must stay last.
const ConfigKeyword kTableKeywords[] = {
    {"AddrMap", AddrMap},
    {"Personal", Personal},
    {"FidoDomain", FidoDomain},
    {"CharSetMap", CharSetMap},
    {"AreaCharSet", AreaCharSet},
    {"QuoteChar", QuoteChar},
    {"QuoteMask", QuoteMask},
    {"JunkFrom", JunkFrom},
    {"JunkSubj", JunkSubj},
    {"JunkStr", JunkStr},
    {"JunkGroup", JunkGroup},
    {"AreaMap", AreaMap},
    {"Route", Route},
    {"Alias", Alias},
    {"MailingList", MailingList},
    {"IgnoreMessageText", IgnoreMessageText},
    {"ListConfig", ListConfig},
    {"Include", IncludeKeyword},
    {nullptr, nullptr},
};

// Setting keywords are searched before table keywords and the first match wins, so a name present
// in both would reach the setting. Returns null for an unknown name.
const ConfigKeyword *FindConfigKeyword(std::string_view name) {
    for (const ConfigKeyword *table : {kSettingKeywords, kTableKeywords})
        for (const ConfigKeyword *k = table; k->name != nullptr; k++)
            if (EqualsNoCase(name, k->name)) return k;
    return nullptr;
}

}  // namespace qv
