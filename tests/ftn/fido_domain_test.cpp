// fido_domain_test.cpp - FidoDomain lookup by zone and the Fidonet domain test.

#include "ftn/fido_domain.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks two lookups over a list of zone entries, each made of a first zone, a last zone and a
// domain. The zone lookup takes the first entry whose range covers the zone and falls back to
// #fidonet.org. The host test accepts names below fidonet.org and below an entry marked with "#",
// in either letter case.
TEST(FidoDomain, EntryForZone) {
    std::vector<qv::FidoDomainEntry> c;
    EXPECT_EQ("#fidonet.org", qv::FidoDomainForZone(c, 2));
    c = {{1, 6, "fido.example.com"}, {2, 2, "#second.example"}, {7, 7, "#z7.example"}};
    EXPECT_EQ("fido.example.com", qv::FidoDomainForZone(c, 2));  // the first covering entry
    EXPECT_EQ("fido.example.com", qv::FidoDomainForZone(c, 6));
    EXPECT_EQ("#z7.example", qv::FidoDomainForZone(c, 7));
    EXPECT_EQ("#fidonet.org", qv::FidoDomainForZone(c, 8));
    EXPECT_EQ("#fidonet.org", qv::FidoDomainForZone(c, 0));
}

TEST(FidoDomain, DomainTest) {
    std::vector<qv::FidoDomainEntry> c;
    // The bare "#" entry has no domain behind its mark; the rows "" and "a." check that it matches
    // neither.
    c = {{1, 6, "fido.example.com"}, {7, 7, "#Z7.Example"}, {8, 8, "#"}};
    const struct {
        const char *host;
        bool fido;
    } cases[] = {
        {"f1.n2.z3.fidonet.org", true},
        {"P1.F2.N3.Z4.FIDONET.ORG", true},
        {"x.fidonet.org", true},
        {"fidonet.org", false},
        {"xfidonet.org", false},
        {"f1.n2.z7.z7.example", true},
        {"f1.n2.z1.fido.example.com", false},  // entry without "#"
        {"fidonet.org.example.com", false},
        {"", false},
        {"a.", false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.host);
        EXPECT_EQ(k.fido, qv::IsFidonetDomainHost(c, k.host));
    }
}

}  // namespace
