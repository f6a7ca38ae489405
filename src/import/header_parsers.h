// header_parsers.h - the value parsers of the import header pass: address
// lists, message identifiers, plain values, newsgroups and dates, with the
// backslash escapes and quote removal they share.  Parsing never fails:
// malformed values give empty fields or the date preset; every result is
// cut at its field limit.  Nothing is printed.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/limits.h"
#include "frame/import_message.h"

namespace qv {

// Protected blank: a blank kept by a backslash escape, which the parsers do
// not treat as a separator; results turn it back into a blank.
inline constexpr char kProtectedBlank = '\xFF';

// Removes every backslash and keeps the character after it; an escaped
// blank becomes kProtectedBlank.
void RemoveBackslashes(std::string_view value, std::string &out);
// Drops the first and last character while both are the same quote.
void RemoveQuotes(std::string &text);

// One entry of an address list: address (empty when the entry has no "@")
// and name (empty when there is none).
struct AddressEntry {
    std::string address;
    std::string name;
};

// Parses an address list (backslash escapes already removed).  Calls
// `onEntry(index, entry)` for every entry, first entry index 0; the entry
// object is the caller's and is reused between calls, so a list of
// thousands of entries needs no allocation per entry.  Names are cut at
// `nameLimit` (more than a field holds when they are decoded later).
template <typename OnEntry>
void ParseAddressList(std::string_view value, AddressEntry &entry, OnEntry &&onEntry,
                      size_t nameLimit = kMaxText);
// One entry (the part between list commas) into `entry`.
void ParseAddressEntry(std::string_view text, AddressEntry &entry, size_t nameLimit = kMaxText);
// Where the entry that starts at `from` ends (a comma outside quotes,
// parentheses and angle brackets, or the end of the value).
size_t AddressEntryEnd(std::string_view value, size_t from);

template <typename OnEntry>
void ParseAddressList(std::string_view value, AddressEntry &entry, OnEntry &&onEntry,
                      size_t nameLimit) {
    size_t index = 0, from = 0;
    for (;;) {
        size_t end = AddressEntryEnd(value, from);
        ParseAddressEntry(value.substr(from, end - from), entry, nameLimit);
        onEntry(index++, entry);
        if (end >= value.size()) break;
        from = end + 1;
    }
}

// Message identifier around the first (`lastAt` false) or last "@" of
// `value`, without angle brackets.  False (and `out` untouched) when the
// value has no "@".
bool ParseIdentifier(std::string_view value, bool lastAt, std::string &out);
// Value with leading and trailing blanks and TABs removed, cut at `limit`.
void ParsePlainValue(std::string_view value, size_t limit, std::string &out);
// Appends the groups of a Newsgroups value other than `areaName` to
// `groups`, up to the maximum count of cross-posted groups.
void ParseNewsgroups(std::string_view value, std::string_view areaName,
                     std::vector<std::string> &groups);
// Reads a Date value into `date`, which keeps its preset for what the value
// does not give.  Numbers out of their range leave the preset of that part.
void ParseDate(std::string_view value, ImportDate &date);

}  // namespace qv
