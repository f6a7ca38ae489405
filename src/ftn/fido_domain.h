// fido_domain.h - the Fidonet domains of the gateway: which Internet
// domain stands for a Fidonet zone (the FidoDomain table, else the built-in
// default), and whether an Internet host lies in a Fidonet domain, that
// is, encodes a Fidonet address in its "p.f.n.z." labels.  Nothing here
// prints.

#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv {

// Built-in Fidonet domain (domain form "#" entry) used when no FidoDomain
// entry covers a zone.
inline constexpr const char *kDefaultFidoDomain = "fidonet.org";

// One FidoDomain entry: a zone range and its domain text.
struct FidoDomainEntry {
    uint16_t zoneLow = 0;
    uint16_t zoneHigh = 0;
    std::string domain;  // "#name": domain form under name; else a host used unchanged
};

// The domain text of the first entry whose zone range covers `zone`, else
// the built-in default Fidonet domain marked with "#".  A text beginning
// with "#" means the domain form of a Fidonet address under the rest of
// the text; any other text is an Internet host used unchanged.
std::string FidoDomainForZone(std::span<const FidoDomainEntry> domains, uint16_t zone);

// The Fidonet domain test on the text after an at sign: true when `host`
// ends, without regard to case, in "." followed by the built-in default
// Fidonet domain or by the text of an entry written with a leading "#"
// (the "#" not counted).
bool IsFidonetDomainHost(std::span<const FidoDomainEntry> domains, std::string_view host);

}  // namespace qv
