// ftn_address.h - the Fidonet address and its three text forms.
// Parsers print nothing; callers report "invalid FTN address".

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

struct FtnAddress {
    uint16_t zone = 0;
    uint16_t net = 0;
    uint16_t node = 0;
    uint16_t point = 0;  // 0: no point

    bool operator==(const FtnAddress &) const = default;
};

// Reads the 4D form "%hu:%hu/%hu.%hu" (point optional, text after the last
// number ignored).  All four numbers start at 0; the numbers read stay in
// `out` even on failure.  True when at least zone, net and node were read.
bool ParseFtnAddress(std::string_view text, FtnAddress &out);

// The 4D form as a setting gives it: the whole text must be
// "zone:net/node" with an optional ".point", each number 0 to 65535,
// followed by nothing but an optional "@domain" and blanks.  On failure
// `out` is all zero.
bool ParseWholeFtnAddress(std::string_view text, FtnAddress &out);

// Appends "zone:net/node", without the point.
void AppendZoneNetNode(std::string &out, const FtnAddress &addr);
// "zone:net/node.point", the point always written.
std::string FormatFtn4D(const FtnAddress &addr);
void AppendFtn4D(std::string &out, const FtnAddress &addr);
// "zone:net/node" with ".point" only when the point is not 0.
std::string FormatFtn3D(const FtnAddress &addr);
// "p<point>." (only for a point) then "f<node>.n<net>.z<zone>.<domain>".
std::string FormatFtnDomain(const FtnAddress &addr, std::string_view domain);

// Reads the domain form from the host part (the text after the at-sign):
// labels are examined in the order p, f, n, z; a label whose first letter
// is the expected one gives that number and the scan moves to the next
// label.  Whether the host really is a Fidonet host is the caller's test.
FtnAddress ParseFtnDomainForm(std::string_view host);

}  // namespace qv
