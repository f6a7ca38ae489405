// import_crashmail_test.cpp - packets written by `quorvale import` tossed
// by a real tosser (crashmail): netmail, a mailing list's mail area, news
// in two groups and a split message all land in their message areas with
// their names, subjects and text.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "import/ftn_packet_format.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct Stored {
    std::string to, from, subject, text;
};

std::string Binary(const std::vector<std::string> &messages) {
    std::string out;
    for (const auto &m : messages) {
        uint32_t n = static_cast<uint32_t>(m.size());
        out += {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                static_cast<char>(n)};
        out += m;
    }
    return out;
}

// The *.msg files of one crashmail area, in the order of their numbers.
std::vector<Stored> Area(const std::string &dir) {
    std::map<int, Stored> byNumber;
    for (const auto &e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.size() < 5 || name.substr(name.size() - 4) != ".msg") continue;
        std::string bytes = qvtest::ReadFile(e.path().string());
        qv::StoredMessageHeader h;
        if (!qv::DecodeStoredMessageHeader(bytes.data(), bytes.size(), h)) continue;
        std::string text = bytes.substr(190);
        text = text.substr(0, text.find('\0'));
        byNumber[std::stoi(name)] = {h.toName, h.fromName, h.subject, text};
    }
    std::vector<Stored> out;
    for (auto &[n, s] : byNumber) out.push_back(s);
    return out;
}

TEST(ImportCrashmail, TossedMessagesLandInTheirAreas) {
    if (!fs::exists("/usr/bin/crashmail")) GTEST_SKIP() << "crashmail is not installed";
    qvtest::TempDir dir;
    for (const char *d : {"in", "soup", "net", "tmp", "cm", "cm/outb", "cm/tmp", "msg",
                          "msg/netmail", "msg/bad", "msg/list", "msg/comp.os", "msg/alt.test"})
        fs::create_directory(dir / d);
    std::string split;
    for (int i = 1; i <= 100; i++) {
        std::string n = std::to_string(i);
        split += "line " + n + std::string(55 - n.size(), '.') + "\n";
    }
    qvtest::WriteFile(dir / "soup/00000001.MSG",
                      Binary({"From: Ann Other <ann@example.org>\nTo: Sysop <uucp@example.net>\n"
                              "Subject: Netmail\n\nHello Sysop\n",
                              "From: list-owner@lists.example.org\nTo: uucp@example.net\n"
                              "Subject: [l] Posting\n\nTo the list\n",
                              "From: Bob <bob@example.org>\nTo: uucp@example.net\n"
                              "Subject: Long one\n\n" + split}));
    qvtest::WriteFile(dir / "soup/00000002.MSG",
                      Binary({"From: Carl <carl@example.org>\nNewsgroups: comp.os,alt.test\n"
                              "Subject: In two groups\nMessage-ID: <n1@example.org>\n\n"
                              "Ann Other wrote:\n> quoted\nAnswer\n"}));
    qvtest::WriteFile(dir / "soup/00000003.MSG",
                      Binary({"From: Dan <dan@example.org>\nNewsgroups: alt.test\n"
                              "Subject: Second group\n\nOnly here\n"}));
    qvtest::WriteFile(dir / "soup/AREAS", "00000001\tEmail\tbn\n00000002\tcomp.os\tBn\n"
                                          "00000003\talt.test\tBn\n");
    qvtest::WriteFile(dir / "quorvale.cfg",
                      "FidoAddr 2:292/1\nAddrMap 2:292/100 uucp@example.net Sysop\n"
                      "MailerType ArcMail\nInboundDir " + dir / "in/" + "\nNetmailDir " +
                          dir / "net/" + "\nSoupDir " + dir / "soup/" + "\nTempDir " +
                          dir / "tmp/" + "\nQuoteTo Yes\nQuoteChar > 0-5 0-3\n"
                          "QuoteMask wrote:\nImportLimit 2048\n"
                          "MailingList LIST list@lists.example.org lists.example.org\n");
    auto imported = qvtest::RunProgram(qvtest::QuorvalePath(),
                                       {"import", "/config=" + (dir / "quorvale.cfg")});
    ASSERT_EQ(0, imported.exitCode) << imported.err;

    std::string d = dir.path();
    qvtest::WriteFile(dir / "cm/crashmail.prefs",
                      "SYSOP \"Sysop\"\nLOGFILE \"" + d + "cm/log\"\nLOGLEVEL 6\n"
                      "INBOUND \"" + d + "in\"\nOUTBOUND \"" + d + "cm/outb\"\n"
                      "TEMPDIR \"" + d + "cm/tmp\"\nCREATEPKTDIR \"" + d + "cm/tmp\"\n"
                      "PACKETDIR \"" + d + "cm/outb\"\nSTATSFILE \"" + d + "cm/stats\"\n"
                      "DUPEFILE \"" + d + "cm/dupes\" 200\nDUPEMODE BAD\n"
                      "AKA 2:292/100\nDOMAIN \"FidoNet\"\nNODE 2:292/1 \"\" \"\"\n"
                      "NETMAIL \"NETMAIL\" 2:292/100 MSG \"" + d + "msg/netmail\"\n"
                      "AREA \"BAD\" 2:292/100 MSG \"" + d + "msg/bad\"\n"
                      "AREA \"LIST\" 2:292/100 MSG \"" + d + "msg/list\"\nEXPORT 2:292/1\n"
                      "AREA \"COMP.OS\" 2:292/100 MSG \"" + d + "msg/comp.os\"\nEXPORT 2:292/1\n"
                      "AREA \"ALT.TEST\" 2:292/100 MSG \"" + d + "msg/alt.test\"\n"
                      "EXPORT 2:292/1\n");
    auto tossed = qvtest::RunProgram("/usr/bin/crashmail",
                                     {"TOSS", "SETTINGS", dir / "cm/crashmail.prefs"}, d);
    ASSERT_EQ(0, tossed.exitCode) << tossed.out << tossed.err;
    EXPECT_TRUE(Area(d + "msg/bad").empty()) << qvtest::ReadFile(dir / "cm/log");

    auto netmail = Area(d + "msg/netmail");
    // The netmail, then every part of the split message.
    ASSERT_GE(netmail.size(), 3u) << qvtest::ReadFile(dir / "cm/log");
    std::string parts = std::to_string(netmail.size() - 1);
    EXPECT_EQ("Sysop", netmail[0].to);
    EXPECT_EQ("Ann Other", netmail[0].from);
    EXPECT_EQ("Netmail", netmail[0].subject);
    EXPECT_NE(std::string::npos, netmail[0].text.find("Hello Sysop\r"));
    std::string joined;
    for (size_t i = 1; i < netmail.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ("Long one (" + std::to_string(i) + "/" + parts + ")", netmail[i].subject);
        EXPECT_EQ("Bob", netmail[i].from);
        joined += netmail[i].text;
    }
    for (int i = 1; i <= 100; i++)
        EXPECT_NE(std::string::npos, joined.find("\rline " + std::to_string(i) + ".")) << i;

    auto list = Area(d + "msg/list");
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ("[l] Posting", list[0].subject);
    EXPECT_NE(std::string::npos, list[0].text.find("To the list\r"));

    auto compOs = Area(d + "msg/comp.os");
    ASSERT_EQ(1u, compOs.size());
    EXPECT_EQ("Ann Other", compOs[0].to);  // addressed by the quote
    EXPECT_EQ("Carl", compOs[0].from);
    EXPECT_NE(std::string::npos, compOs[0].text.find("XPost: alt.test\r"));

    auto altTest = Area(d + "msg/alt.test");
    ASSERT_EQ(1u, altTest.size());
    EXPECT_EQ("Second group", altTest[0].subject);
    EXPECT_EQ("All", altTest[0].to);
}

}  // namespace
