// import_crashmail_test.cpp - packets written by `quorvale import` tossed
// by a real tosser (crashmail): netmail, a mailing list's mail area, news
// in two groups and a split message all land in their message areas with
// their names, subjects and text; a mail with a base64 attachment arrives
// as a file-attach netmail whose file lies decoded in the inbound.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/crashmail_harness.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The gateway 2:292/1 writes its packets into `dir`/in for the tosser of
// node 2:292/100.
std::string GatewayConfig(const qvtest::TempDir &dir, const std::string &extra = "") {
    return "FidoAddr 2:292/1\nAddrMap 2:292/100 uucp@example.net Sysop\n"
           "MailerType ArcMail\nInboundDir " +
           dir / "in/" + "\nNetmailDir " + dir / "net/" + "\nSoupDir " + dir / "soup/" +
           "\nTempDir " + dir / "tmp/" + "\n" + extra;
}

// Describes the tosser and writes its prefs at once, so it has to be called before
// CrashmailToss(). Its inbound is the folder the gateway writes to, so packets pass from one to
// the other without a copy.
qvtest::CrashmailSetup Tosser(const qvtest::TempDir &dir, const std::vector<std::string> &echo) {
    qvtest::CrashmailSetup setup;
    setup.base = dir / "cm/";
    setup.inbound = dir / "in";
    setup.aka = "2:292/100";
    setup.node = "2:292/1";
    // These two areas are always there. The tests require BAD to stay empty, which shows that the
    // tosser could place every message.
    setup.areas = {{"NETMAIL", "MSG", dir / "msg/netmail"}, {"BAD", "MSG", dir / "msg/bad"}};
    for (const std::string &area : echo) {
        std::string folder = area;
        // The folder is the area name in lower case: COMP.OS is read back from msg/comp.os. The
        // cast is needed because tolower is undefined for a negative char.
        for (char &c : folder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        setup.areas.push_back({area, "MSG", dir / ("msg/" + folder)});
    }
    qvtest::WriteCrashmailPrefs(setup);
    return setup;
}

TEST(ImportCrashmail, TossedMessagesLandInTheirAreas) {
    if (!qvtest::CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
    qvtest::TempDir dir;
    for (const char *d : {"in", "soup", "net", "tmp"}) fs::create_directory(dir / d);
    std::string split;
    for (int i = 1; i <= 100; i++) {
        std::string n = std::to_string(i);
        split += "line " + n + std::string(55 - n.size(), '.') + "\n";
    }
    // Three mails for the same address that must part ways: a plain one, one from the list host
    // that belongs in the LIST area, and one too long for a single message.
    qvtest::WriteFile(dir / "soup/00000001.MSG",
                      qvtest::SoupBinaryRecords({"From: Ann Other <ann@example.org>\nTo: Sysop <uucp@example.net>\n"
                              "Subject: Netmail\n\nHello Sysop\n",
                              "From: list-owner@lists.example.org\nTo: uucp@example.net\n"
                              "Subject: [l] Posting\n\nTo the list\n",
                              "From: Bob <bob@example.org>\nTo: uucp@example.net\n"
                              "Subject: Long one\n\n" +
                                  split}));
    // Posted to two groups but present only in the comp.os file, so it must land in COMP.OS alone.
    qvtest::WriteFile(dir / "soup/00000002.MSG",
                      qvtest::SoupBinaryRecords({"From: Carl <carl@example.org>\nNewsgroups: comp.os,alt.test\n"
                              "Subject: In two groups\nMessage-ID: <n1@example.org>\n\n"
                              "Ann Other wrote:\n> quoted\nAnswer\n"}));
    qvtest::WriteFile(dir / "soup/00000003.MSG",
                      qvtest::SoupBinaryRecords({"From: Dan <dan@example.org>\nNewsgroups: alt.test\n"
                              "Subject: Second group\n\nOnly here\n"}));
    // The first field names the .MSG file and the second the group. The last marks mail with b and
    // news with B, so each number must agree with the files written above.
    qvtest::WriteFile(dir / "soup/AREAS",
                      "00000001\tEmail\tbn\n00000002\tcomp.os\tBn\n"
                      "00000003\talt.test\tBn\n");
    // QuoteTo and QuoteMask let the line "Ann Other wrote:" supply the receiver's name. The
    // MailingList line joins the area LIST to the list's address and host.
    qvtest::WriteFile(dir / "quorvale.cfg", GatewayConfig(dir,
                                                          "QuoteTo Yes\nQuoteChar > 0-5 0-3\n"
                                                          "QuoteMask wrote:\nImportLimit 2048\n"
                                                          "MailingList LIST list@lists.example.org "
                                                          "lists.example.org\n"));
    auto imported =
        qvtest::RunProgram(qvtest::QuorvalePath(), {"import", "/config=" + (dir / "quorvale.cfg")});
    // Stops here on failure, as the tosser would have no packets and every later check would fail
    // for the wrong reason.
    ASSERT_EQ(0, imported.exitCode) << imported.err;

    // The news areas are named after their groups in upper case. The tosser runs only now, when
    // the import has finished its packets.
    auto setup = Tosser(dir, {"LIST", "COMP.OS", "ALT.TEST"});
    auto tossed = qvtest::CrashmailToss(setup);
    ASSERT_EQ(0, tossed.run.exitCode) << tossed.run.out << tossed.run.err << tossed.log;
    std::string d = dir.path();
    // Checked first, with the log, because a message in the bad area explains why another one is
    // missing.
    EXPECT_TRUE(qvtest::ReadMsgFolder(d + "msg/bad").empty()) << tossed.log;

    auto netmail = qvtest::ReadMsgFolder(d + "msg/netmail");
    // The netmail, then every part of the split message.
    ASSERT_GE(netmail.size(), 3u) << tossed.log;
    // The number of parts is worked out, not fixed, as it depends on how much room the header
    // lines take: four messages mean three parts, titled "Long one (1/3)" to "Long one (3/3)".
    std::string parts = std::to_string(netmail.size() - 1);
    EXPECT_EQ("Sysop", netmail[0].header.toName);
    EXPECT_EQ("Ann Other", netmail[0].header.fromName);
    EXPECT_EQ("Netmail", netmail[0].header.subject);
    EXPECT_NE(std::string::npos, netmail[0].text.find("Hello Sysop\r"));
    std::string joined;
    // Message 0 is the plain netmail, so the index is also the part number. This relies on the
    // folder being read in the order in which the messages were stored.
    for (size_t i = 1; i < netmail.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ("Long one (" + std::to_string(i) + "/" + parts + ")", netmail[i].header.subject);
        EXPECT_EQ("Bob", netmail[i].header.fromName);
        joined += netmail[i].text;
    }
    // The carriage return in front demands that every line still starts a line of its own, so a
    // line cut between two parts would fail, as would a lost one.
    for (int i = 1; i <= 100; i++)
        EXPECT_NE(std::string::npos, joined.find("\rline " + std::to_string(i) + ".")) << i;

    auto list = qvtest::ReadMsgFolder(d + "msg/list");
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ("[l] Posting", list[0].header.subject);
    EXPECT_NE(std::string::npos, list[0].text.find("To the list\r"));

    auto compOs = qvtest::ReadMsgFolder(d + "msg/comp.os");
    ASSERT_EQ(1u, compOs.size());
    EXPECT_EQ("Ann Other", compOs[0].header.toName);  // addressed by the quote
    EXPECT_EQ("Carl", compOs[0].header.fromName);
    // The other group is named in the text, since the message itself is not stored there.
    EXPECT_NE(std::string::npos, compOs[0].text.find("XPost: alt.test\r"));

    auto altTest = qvtest::ReadMsgFolder(d + "msg/alt.test");
    // Exactly one: the posting to both groups must not turn up here as a second message.
    ASSERT_EQ(1u, altTest.size());
    EXPECT_EQ("Second group", altTest[0].header.subject);
    // This posting quotes nobody, so the receiver falls back to "All".
    EXPECT_EQ("All", altTest[0].header.toName);
}

// Follows a file from its base64 form through the import and the tosser, then compares it with the
// bytes it was made from.
TEST(ImportCrashmail, AttachmentArrivesAsFileAttachNetmail) {
    if (!qvtest::CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
    qvtest::TempDir dir;
    for (const char *d : {"in", "soup", "net", "tmp"}) fs::create_directory(dir / d);
    // 200 bytes of every value, so that the decoded file shows any lost or
    // changed byte.
    std::string file;
    // As 37 is odd, the 200 bytes all differ: 11, 48, 85 and so on. A swapped or repeated byte
    // therefore shows as well.
    for (int i = 0; i < 200; i++) file.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64;
    // Three bytes make 24 bits, which are cut into four groups of six. The first three, 11, 48 and
    // 85, give 2, 51, 1 and 21, or "CzBV".
    for (size_t i = 0; i < file.size(); i += 3) {
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(file[i])) << 16;
        if (i + 1 < file.size())
            v |= static_cast<uint32_t>(static_cast<unsigned char>(file[i + 1])) << 8;
        if (i + 2 < file.size()) v |= static_cast<unsigned char>(file[i + 2]);
        base64 += alphabet[(v >> 18) & 63];
        base64 += alphabet[(v >> 12) & 63];
        // 200 is 66 times 3 and two more, so the last group has two bytes and ends in a single =.
        // The second fill, for a lone last byte, is not reached with this length.
        base64 += i + 1 < file.size() ? alphabet[(v >> 6) & 63] : '=';
        base64 += i + 2 < file.size() ? alphabet[v & 63] : '=';
        // A full line is 76 characters plus its newline, 77 in all. Since 76 is a multiple of
        // four, the end of a line always falls at the end of a group and cannot be stepped over.
        if (base64.size() % 77 == 76) base64 += '\n';
    }
    // The 268 characters fill three lines and 40 characters of a fourth, which still lacks its
    // newline. Without it, the closing boundary would not start a line.
    base64 += '\n';
    qvtest::WriteFile(
        dir / "soup/00000001.MSG",
        qvtest::SoupBinaryRecords({"From: Ann Other <ann@example.org>\nTo: Sysop <uucp@example.net>\n"
                "Subject: The nodelist\nMIME-Version: 1.0\n"
                "Content-Type: multipart/mixed; boundary=\"b1\"\n\n"
                "--b1\nContent-Type: text/plain\n\nHere it is.\n"
                "--b1\nContent-Type: application/octet-stream; name=\"NODELIST.Z99\"\n"
                "Content-Transfer-Encoding: base64\n\n" +
                base64 + "--b1--\n"}));
    qvtest::WriteFile(dir / "soup/AREAS", "00000001\tEmail\tbn\n");
    // Asks for decoding by name, so the test does not rest on the default for mail attachments.
    qvtest::WriteFile(dir / "quorvale.cfg", GatewayConfig(dir, "AttachMail decode\n"));
    auto imported =
        qvtest::RunProgram(qvtest::QuorvalePath(), {"import", "/config=" + (dir / "quorvale.cfg")});
    ASSERT_EQ(0, imported.exitCode) << imported.err;

    // No echo areas are needed, as the only message is a netmail.
    auto setup = Tosser(dir, {});
    auto tossed = qvtest::CrashmailToss(setup);
    ASSERT_EQ(0, tossed.run.exitCode) << tossed.run.out << tossed.run.err << tossed.log;
    std::string d = dir.path();
    EXPECT_TRUE(qvtest::ReadMsgFolder(d + "msg/bad").empty()) << tossed.log;
    auto netmail = qvtest::ReadMsgFolder(d + "msg/netmail");
    ASSERT_EQ(1u, netmail.size()) << imported.err << tossed.log;
    // The attached file is named by the subject, which is how the receiving side finds it. The
    // mail's own subject gave way to it.
    EXPECT_EQ("NODELIST.Z99", netmail[0].header.subject);
    EXPECT_TRUE(netmail[0].header.attribute & qv::kAttrFileAttached);
    EXPECT_EQ("Sysop", netmail[0].header.toName);
    EXPECT_NE(std::string::npos, netmail[0].text.find("Here it is.\r"));
    EXPECT_NE(
        std::string::npos,
        netmail[0].text.find("[Quorvale decoded MIME-encoded file NODELIST.Z99 (200 bytes)]\r"))
        << netmail[0].text;
    // The tosser took the packet and left the attached file in the inbound.
    ASSERT_TRUE(qvtest::FileExists(d + "in/NODELIST.Z99"));
    // Compares all the bytes, since the length in the notice would not show a changed one.
    EXPECT_EQ(file, qvtest::ReadFile(d + "in/NODELIST.Z99"));
    for (const auto &e : fs::directory_iterator(d + "in"))
        EXPECT_EQ("NODELIST.Z99", e.path().filename().string());
}

}  // namespace
