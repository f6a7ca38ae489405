// fido_domain.cpp - FidoDomain lookup and the Fidonet domain test.

#include "ftn/fido_domain.h"

#include "common/text.h"

namespace qv {

// Finds the domain text for a zone and tests whether a host lies under a Fidonet domain, both from
// the same table. Zone ranges include both ends, and where they overlap the earlier entry wins.
// The host test accepts the built-in domain even when the table does not list it.
std::string FidoDomainForZone(std::span<const FidoDomainEntry> domains, uint16_t zone) {
    for (const FidoDomainEntry &entry : domains)
        if (entry.zoneLow <= zone && zone <= entry.zoneHigh) return entry.domain;
    return std::string("#") + kDefaultFidoDomain;
}

// `host` ends in "." + `domain`, without regard to case.
static bool EndsInDomain(std::string_view host, std::string_view domain) {
    // The extra 1 is for the dot: "f1.fidonet.org" matches, while "fidonet.org" alone is too short
    // and "xfidonet.org" has no dot at that place.
    if (domain.empty() || host.size() < domain.size() + 1) return false;
    size_t dot = host.size() - domain.size() - 1;
    return host[dot] == '.' && EqualsNoCase(host.substr(dot + 1), domain);
}

bool IsFidonetDomainHost(std::span<const FidoDomainEntry> domains, std::string_view host) {
    if (EndsInDomain(host, kDefaultFidoDomain)) return true;
    for (const FidoDomainEntry &entry : domains)
        if (!entry.domain.empty() && entry.domain[0] == '#' &&
            EndsInDomain(host, std::string_view(entry.domain).substr(1)))
            return true;
    return false;
}

}  // namespace qv
