// header_parsers.cpp - address lists, identifiers, plain values, newsgroups
// and dates of Internet message headers.

#include "import/header_parsers.h"

#include <algorithm>

#include "common/limits.h"
#include "common/text.h"
#include "frame/frame_limits.h"

namespace qv {

namespace {

// Takes apart the values of Internet message headers and leaves the results in the caller's
// strings, address entry, group list or date. The address and identifier parsers look for an "@"
// and grow outwards from it to the nearest separator; the others trim or split at blanks and
// commas. A blank kept by a backslash travels as kProtectedBlank, so RemoveBackslashes has to run
// before them, and addresses, names, identifiers and plain values turn it back as their last step.
// No state is kept between calls.
bool IsAddressSeparator(char c) {
    return c == '\0' || c == '\t' || c == ' ' || c == '(' || c == ')' || c == '<' || c == '>';
}

bool IsNameTrim(char c) { return IsAsciiSpace(c) || c == '(' || c == ')' || c == '<' || c == '>'; }

// Has to follow the trimming and splitting: a protected blank turned back earlier would count as a
// separator.
void UnprotectBlanks(std::string &text) {
    std::replace(text.begin(), text.end(), kProtectedBlank, ' ');
}

std::string_view TrimIf(std::string_view text, bool (*pred)(char)) {
    while (!text.empty() && pred(text.front())) text.remove_prefix(1);
    while (!text.empty() && pred(text.back())) text.remove_suffix(1);
    return text;
}

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Assigns the name part of an address entry: trimmed of white space,
// parentheses and angle brackets, then of quotes, cut at `limit`.
void AssignName(std::string_view text, std::string &name, size_t limit) {
    text = TrimIf(text, IsNameTrim);
    name.assign(text);
    RemoveQuotes(name);
    if (name.size() > limit) name.resize(limit);
    UnprotectBlanks(name);
}

// Reads a decimal number at `pos`, saturating at 65535; false when there
// is no digit there.
bool ReadNumber(std::string_view text, size_t &pos, uint32_t &value) {
    size_t start = pos;
    value = 0;
    while (pos < text.size() && IsAsciiDigit(text[pos])) {
        // Capping at each digit keeps the sum at 655359 or less, so a long run of digits can't
        // wrap round into a valid day or year; 65535 fails each range test in ParseDate.
        value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(text[pos] - '0'), 65535);
        pos++;
    }
    return pos > start;
}

// The next word separated by blanks or TABs, or an empty view at the end.
std::string_view NextWord(std::string_view text, size_t &pos) {
    while (pos < text.size() && IsBlankOrTab(text[pos])) pos++;
    size_t start = pos;
    while (pos < text.size() && !IsBlankOrTab(text[pos])) pos++;
    return text.substr(start, pos - start);
}

}  // namespace

// `value` must not be a view of `out`, which is cleared before `value` is read.
void RemoveBackslashes(std::string_view value, std::string &out) {
    out.clear();
    for (;;) {
        // The stretch up to the next backslash goes over as it is.
        size_t slash = value.find('\\');
        out.append(value.substr(0, slash));
        // A backslash at the very end has no character to keep and is dropped.
        if (slash == std::string_view::npos || slash + 1 == value.size()) return;
        char c = value[slash + 1];
        out.push_back(c == ' ' ? kProtectedBlank : c);
        // Stepping over both characters means that an escaped backslash starts no new escape: two
        // in a row leave one.
        value.remove_prefix(slash + 2);
    }
}

// Works inwards pair by pair: "'Joe'" loses the double quotes, then the single ones. Different
// quotes at the two ends stay.
void RemoveQuotes(std::string &text) {
    while (!text.empty() && (text.front() == '"' || text.front() == '\'') &&
           text.back() == text.front()) {
        if (text.size() == 1) {
            text.clear();
            break;
        }
        text.erase(text.size() - 1, 1);
        text.erase(0, 1);
    }
}

size_t AddressEntryEnd(std::string_view value, size_t from) {
    bool inDouble = false, inSingle = false;
    size_t parens = 0, angles = 0;
    for (size_t i = from; i < value.size(); i++) {
        char c = value[i];
        if (inDouble) {
            inDouble = c != '"';
        } else if (inSingle) {
            inSingle = c != '\'';
        } else if (c == '"') {
            inDouble = true;
        } else if (c == '\'') {
            inSingle = true;
        } else if (c == '(') {
            parens++;
        } else if (c == ')') {
            // A closing bracket without an opening one is ignored; the unsigned count would
            // otherwise wrap and hide the later commas.
            if (parens > 0) parens--;
        } else if (c == '<') {
            angles++;
        } else if (c == '>') {
            if (angles > 0) angles--;
        } else if (c == ',' && parens == 0 && angles == 0) {
            return i;
        }
    }
    return value.size();
}

void ParseAddressEntry(std::string_view text, AddressEntry &entry, size_t nameLimit) {
    entry.address.clear();
    entry.name.clear();
    size_t at = text.find('@');
    if (at == std::string_view::npos) {
        AssignName(text, entry.name, nameLimit);
        return;
    }
    size_t start = at;
    while (start > 0 && !IsAddressSeparator(text[start - 1])) start--;
    size_t end = at;
    while (end < text.size() && !IsAddressSeparator(text[end])) end++;
    entry.address.assign(text.substr(start, std::min(end - start, kMaxText)));
    RemoveQuotes(entry.address);
    UnprotectBlanks(entry.address);
    // The address and the separator after it count as blanks for the name.
    size_t afterEnd = std::min(end + 1, text.size());
    std::string_view after = text.substr(afterEnd);
    if (!TrimIf(after, IsAsciiSpace).empty())
        AssignName(after, entry.name, nameLimit);
    else
        AssignName(text.substr(0, start), entry.name, nameLimit);
}

// With `lastAt`, "<a@x> <b@y>" gives b@y, without it a@x. Unlike in an address, a double quote
// ends the identifier too.
bool ParseIdentifier(std::string_view value, bool lastAt, std::string &out) {
    size_t at = lastAt ? value.rfind('@') : value.find('@');
    if (at == std::string_view::npos) return false;
    size_t start = at;
    while (start > 0) {
        char c = value[start - 1];
        if (c == '\t' || c == ' ' || c == '"' || c == '(' || c == '<') break;
        start--;
    }
    size_t end = at;
    while (end < value.size()) {
        char c = value[end];
        if (c == '\0' || c == '\t' || c == ' ' || c == '"' || c == ')' || c == '>') break;
        end++;
    }
    out.assign(value.substr(start, std::min(end - start, kMaxText)));
    UnprotectBlanks(out);
    return true;
}

void ParsePlainValue(std::string_view value, size_t limit, std::string &out) {
    // Trimmed before the cut, so that leading blanks don't use up the limit.
    value = TrimIf(value, IsBlankOrTab);
    out.assign(value.substr(0, limit));
    UnprotectBlanks(out);
}

void ParseNewsgroups(std::string_view value, std::string_view areaName,
                     std::vector<std::string> &groups) {
    size_t from = 0;
    // `from` may equal the size, after a final comma or in an empty value: that last entry is
    // empty and adds nothing. Groups already in the list count towards the maximum.
    while (from <= value.size() && groups.size() < kMaxImportGroups) {
        size_t comma = value.find(',', from);
        if (comma == std::string_view::npos) comma = value.size();
        std::string_view group = TrimIf(value.substr(from, comma - from), IsAsciiSpace);
        // An empty entry (two commas in a row) names no group.
        if (!group.empty() && !EqualsNoCase(group, areaName))
            groups.emplace_back(group.substr(0, kMaxText));
        from = comma + 1;
    }
}

// Reads the words in fixed order: day, month, year, time, zone. A word that can't be used leaves
// its part alone and reading goes on; a missing word ends it, and the parts after it keep their
// preset.
void ParseDate(std::string_view value, ImportDate &date) {
    static constexpr const char *kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    size_t pos = 0;
    // A week day before a comma is skipped.
    size_t comma = value.substr(0, 13).find(',', 3);
    // Only a comma at index 3 to 12 counts, which covers "Mon," as well as "Wednesday,", whose
    // comma is at index 9.
    if (comma != std::string_view::npos) pos = comma + 1;

    std::string_view word = NextWord(value, pos);
    if (word.empty()) return;
    size_t at = 0;
    uint32_t number = 0;
    if (ReadNumber(word, at, number) && number >= 1 && number <= 31)
        date.day = static_cast<int>(number);

    word = NextWord(value, pos);
    if (word.empty()) return;
    for (int m = 0; m < 12; m++) {
        // Comparing only the start lets "October" match "Oct".
        if (StartsWithNoCase(word, kMonths[m])) {
            date.month = m + 1;
            break;
        }
    }

    word = NextWord(value, pos);
    if (word.empty()) return;
    at = 0;
    if (ReadNumber(word, at, number)) {
        // Two-digit years turn at 70: 69 becomes 2069, 70 becomes 1970. From 100 on the number is
        // taken as it is.
        if (number < 70)
            number += 2000;
        else if (number < 100)
            number += 1900;
        if (number <= 9999) date.year = static_cast<int>(number);
    }

    word = NextWord(value, pos);
    if (word.empty()) return;
    // "hh:mm:ss": missing parts stay 0; a part out of range leaves all 0.
    uint32_t parts[3] = {0, 0, 0};
    at = 0;
    for (int i = 0; i < 3; i++) {
        if (!ReadNumber(word, at, parts[i])) break;
        if (at >= word.size() || word[at] != ':') break;
        at++;
    }
    // "9:05" gives 9, 5 and 0. Second 60 is let through for leap seconds. One part out of range
    // keeps all three from being stored.
    if (parts[0] <= 23 && parts[1] <= 59 && parts[2] <= 60) {
        date.hour = static_cast<int>(parts[0]);
        date.minute = static_cast<int>(parts[1]);
        date.second = static_cast<int>(parts[2]);
    }

    // The zone is all the remaining text, so "+0200 (CEST)" stays whole.
    std::string_view zone = TrimIf(value.substr(pos), IsAsciiSpace);
    date.zone.assign(zone.substr(0, kMaxText));
}

}  // namespace qv
