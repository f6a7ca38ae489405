// mail_list.cpp - list lookup by address and area, index chains, derived
// passwords and new member records.

#include "lists/mail_list.h"

#include <algorithm>
#include <cstdio>

#include "common/crc32.h"
#include "common/limits.h"
#include "common/text.h"

namespace qv {

// Answers which list an address or area belongs to and builds the record of a new member. The
// lookups go through the lists in order and the first match wins. NewListUser ties the other
// helpers together: it cleans the text for the list file, then derives the password from the
// cleaned address.
int FindListByAddress(const MailLists &lists, std::string_view address) {
    for (size_t i = 0; i < lists.lists.size(); i++)
        if (EqualsNoCase(lists.lists[i].address, address)) return static_cast<int>(i);
    return -1;
}

int FindListByArea(const MailLists &lists, std::string_view area) {
    for (size_t i = 0; i < lists.lists.size(); i++) {
        const auto &listArea = lists.lists[i].area;
        if (listArea && !listArea->empty() && EqualsNoCase(*listArea, area))
            return static_cast<int>(i);
    }
    return -1;
}

size_t ListLetterIndex(std::string_view address) {
    // "Bob" and "bob" both give 2; an empty address or one like "4you" gives 0.
    if (address.empty() || !IsAsciiAlpha(address[0])) return 0;
    return static_cast<size_t>(ToLowerAscii(address[0]) - 'a') + 1;
}

int32_t ReadListNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsAsciiSpace(text[i])) i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    // Capping at every digit keeps the product well inside 64 bits however long the number is:
    // "99999999999" ends as 2147483647, and with a minus sign as -2147483647.
    for (; i < text.size() && IsAsciiDigit(text[i]); i++)
        value = std::min<int64_t>(INT32_MAX, value * 10 + (text[i] - '0'));
    return static_cast<int32_t>(negative ? -value : value);
}

std::string ListRecordText(std::string_view text) {
    std::string out = CopyCut(text, kMaxText);
    for (char &c : out)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    return out;
}

std::string DeriveUserPassword(const MailList &list, std::string_view address) {
    const std::string &password = list.password;
    if (password.empty()) return {};
    std::string mixed(address);
    // With address byte 0x61 and password byte 0x6B, the complement is 0x94 and the result 0xF5.
    for (size_t i = 0; i < mixed.size(); i++)
        mixed[i] = static_cast<char>(mixed[i] ^ ~password[i % password.size()]);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(Crc32(mixed)));
    return hex;
}

ListUser NewListUser(const MailList &list, const ImportMessage &msg) {
    ListUser user;
    user.address = ListRecordText(msg.senderAddress);
    if (!EqualsNoCase(msg.senderName, msg.senderAddress))
        user.name = ListRecordText(msg.senderName);
    user.status = list.newStatus;
    // Uses the cleaned address, so the password can be derived again from the address as recorded.
    user.password = DeriveUserPassword(list, user.address);
    return user;
}

}  // namespace qv
