// kludge_values.h - reading the values of the address kludges (INTL, FMPT,
// TOPT) and of the message date, as the header scan and the netmail scan
// find them.  Numbers are read like "%hu": leading white space, an
// optional sign, decimal digits, kept modulo 65536.  Nothing here prints.

#pragma once

#include <cstdint>
#include <ctime>
#include <string_view>

#include "ftn/ftn_address.h"

namespace qv {

// Reads one number at `pos` and moves past it; false (pos unchanged) when
// no digit follows.
bool ScanShort(std::string_view text, size_t &pos, uint16_t &out);

// The INTL value "dz:dn/dnode oz:on/onode": destination zone, net, node,
// then origin zone, net, node.  Values are stored as far as they are read,
// like the C library's scanner; returns how many were read.
int ScanIntl(std::string_view value, FtnAddress &destination, FtnAddress &origin);

// The date of a packed or stored message, as the Date header shows it.
struct MessageDate {
    uint16_t year = 0;  // four digits
    uint16_t month = 0;  // 0 to 11
    uint16_t day = 0, hour = 0, minute = 0, second = 0;
};

// Reads "dd Mon yy  hh:mm:ss" (and the "Dow dd Mon yy hh:mm" form some
// mailers write).  A two-digit year below 80 is 20yy, else 19yy; a month
// name is matched by its first three letters without regard to case.  A
// text without a valid day, month and year gives `now` instead.
MessageDate ParseMessageDate(std::string_view text, const std::tm &now);

}  // namespace qv
