// kludge_values.cpp - numbers of the address kludges and the message date.

#include "export/kludge_values.h"

#include "common/calendar.h"
#include "common/text.h"

namespace qv {

namespace {

// Reads numbers, INTL addresses and dates from kludge and date texts with a cursor that the
// helpers share. ScanShort moves the cursor only when it finds a number, and its callers stop at
// the first piece that does not fit. ScanIntl then keeps what it has read so far, while
// ParseMessageDate falls back to the current time if day, month or year is missing.
void SkipBlanks(std::string_view text, size_t &pos) {
    while (pos < text.size() && IsAsciiSpace(text[pos])) pos++;
}

bool Literal(std::string_view text, size_t &pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        pos++;
        return true;
    }
    return false;
}

}  // namespace

bool ScanShort(std::string_view text, size_t &pos, uint16_t &out) {
    // Works on a copy, so blanks or a sign without a digit behind them leave `pos` where it was.
    size_t p = pos;
    SkipBlanks(text, p);
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    if (p >= text.size() || !IsAsciiDigit(text[p])) return false;
    uint32_t value = 0;
    while (p < text.size() && IsAsciiDigit(text[p]))
        value = value * 10 + static_cast<uint32_t>(text[p++] - '0');
    // Unsigned arithmetic wraps, and the cast keeps the low 16 bits: "-1" gives 65535 and "65537"
    // gives 1.
    if (negative) value = 0u - value;
    out = static_cast<uint16_t>(value);
    pos = p;
    return true;
}

int ScanIntl(std::string_view value, FtnAddress &destination, FtnAddress &origin) {
    uint16_t *fields[] = {&destination.zone, &destination.net, &destination.node,
                          &origin.zone,      &origin.net,      &origin.node};
    const char separators[] = {':', '/', ' ', ':', '/'};
    size_t pos = 0;
    int read = 0;
    for (int i = 0; i < 6; i++) {
        if (i > 0) {
            char sep = separators[i - 1];
            if (sep == ' ')
                SkipBlanks(value, pos);
            else if (!Literal(value, pos, sep))
                break;
        }
        // "2:240/100.5 1:2/3" stops at the point and returns 3: the destination is filled and the
        // origin keeps its former values.
        if (!ScanShort(value, pos, *fields[i])) break;
        read++;
    }
    return read;
}

MessageDate ParseMessageDate(std::string_view text, const std::tm &now) {
    MessageDate date;
    size_t pos = 0;
    SkipBlanks(text, pos);
    // "Mon  5 Jun 00 09:03": a day name in front.
    if (pos + 3 <= text.size() && IsAsciiAlpha(text[pos])) {
        while (pos < text.size() && !IsAsciiSpace(text[pos])) pos++;
    }
    uint16_t day = 0, year = 0;
    bool ok = ScanShort(text, pos, day);
    SkipBlanks(text, pos);
    size_t nameStart = pos;
    while (pos < text.size() && !IsAsciiSpace(text[pos])) pos++;
    std::string_view name = text.substr(nameStart, pos - nameStart);
    int month = -1;
    // Shorter names are not compared, and a longer one such as "June" matches by its first three
    // letters.
    for (int m = 0; m < 12 && name.size() >= 3; m++)
        if (EqualsNoCase(name.substr(0, 3), kMonthNames[m])) month = m;
    ok = ok && ScanShort(text, pos, year);
    // The time of day is replaced as well, so the result never mixes the text with `now`.
    if (!ok || month < 0 || day < 1 || day > 31) {
        date.year = static_cast<uint16_t>(now.tm_year + 1900);
        date.month = static_cast<uint16_t>(now.tm_mon);
        date.day = static_cast<uint16_t>(now.tm_mday);
        date.hour = static_cast<uint16_t>(now.tm_hour);
        date.minute = static_cast<uint16_t>(now.tm_min);
        date.second = static_cast<uint16_t>(now.tm_sec);
        return date;
    }
    date.day = day;
    date.month = static_cast<uint16_t>(month);
    // Two digits as the format has them; a full year is taken as it is.
    date.year = static_cast<uint16_t>(year >= 100 ? year : year < 80 ? 2000 + year : 1900 + year);
    // The time may stop early: "09:03" leaves the seconds at 0.
    uint16_t hms[3] = {0, 0, 0};
    for (int i = 0; i < 3; i++) {
        if (i > 0 && !Literal(text, pos, ':')) break;
        if (!ScanShort(text, pos, hms[i])) break;
    }
    // A second of 60 is accepted, as in a leap second. If one of the three is out of range, all
    // stay 0 and the date is kept.
    if (hms[0] < 24 && hms[1] < 60 && hms[2] < 61) {
        date.hour = hms[0];
        date.minute = hms[1];
        date.second = hms[2];
    }
    return date;
}

}  // namespace qv
