// ftn_address_test.cpp - the 4D and domain parsers and the text forms.

#include "ftn/ftn_address.h"

#include <gtest/gtest.h>

using qv::FtnAddress;

// Runs table rows through a lenient and a strict address parser, then checks the text and domain
// forms that are written from an address. The lenient parser stores what it could read even when
// it fails, while the strict one takes the text as a whole or gives the default address.
TEST(FtnAddress, Parse4D) {
    struct Row {
        const char *text;
        bool ok;
        FtnAddress addr;
    } rows[] = {
        {"2:292/854.3", true, {2, 292, 854, 3}},
        {"2:292/0", true, {2, 292, 0, 0}},
        {"2:292/854@fidonet", true, {2, 292, 854, 0}},
        {"2:292", false, {2, 292, 0, 0}},
        {"", false, {0, 0, 0, 0}},
        {"x", false, {0, 0, 0, 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        // Starts from nines so that untouched fields show: a failed "2:292" must still come out as
        // 2, 292, 0, 0.
        FtnAddress addr{9, 9, 9, 9};
        EXPECT_EQ(row.ok, qv::ParseFtnAddress(row.text, addr));
        EXPECT_EQ(row.addr, addr);
    }
}

TEST(FtnAddress, WholeTextIsTheAddress) {
    struct Row {
        const char *text;
        bool ok;
        FtnAddress addr;
    } rows[] = {
        {"2:292/854.3", true, {2, 292, 854, 3}},
        {"2:292/854", true, {2, 292, 854, 0}},
        {"2:292/854.0@fidonet  ", true, {2, 292, 854, 0}},
        {"2:5020/12x4", false, {}},
        {"5020/1234", false, {}},
        {"2:292/854.", false, {}},
        {"2:292/854 junk", false, {}},
        {"2:70000/1", false, {}},
        {"-2:292/1", false, {}},
        {"", false, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        FtnAddress addr{9, 9, 9, 9};
        EXPECT_EQ(row.ok, qv::ParseWholeFtnAddress(row.text, addr));
        EXPECT_EQ(row.addr, addr);
    }
}

TEST(FtnAddress, TextForms) {
    FtnAddress node{2, 292, 854, 0}, point{2, 292, 854, 7};
    // The 4D form writes point 0, the 3D form and the domain form leave it out.
    EXPECT_EQ("2:292/854.0", qv::FormatFtn4D(node));
    EXPECT_EQ("2:292/854", qv::FormatFtn3D(node));
    EXPECT_EQ("2:292/854.7", qv::FormatFtn3D(point));
    EXPECT_EQ("f854.n292.z2.fidonet.org", qv::FormatFtnDomain(node, "fidonet.org"));
    EXPECT_EQ("p7.f854.n292.z2.fidonet.org", qv::FormatFtnDomain(point, "fidonet.org"));
}

TEST(FtnAddress, ParseDomainForm) {
    EXPECT_EQ((FtnAddress{2, 292, 854, 7}), qv::ParseFtnDomainForm("p7.f854.n292.z2.fidonet.org"));
    EXPECT_EQ((FtnAddress{2, 292, 854, 0}), qv::ParseFtnDomainForm("F854.N292.Z2.fidonet.org"));
    // There is no failure result here, a host without address labels gives all zeros.
    EXPECT_EQ((FtnAddress{0, 0, 0, 0}), qv::ParseFtnDomainForm("example.com"));
}
