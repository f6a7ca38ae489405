// attachment_path_test.cpp - safe names, directory choice and the
// auto-rename sequence of decoded attachments.

#include "import/attachment_path.h"

#include <gtest/gtest.h>

#include <set>

#include "import/attachment_folder.h"
#include "support/test_support.h"

namespace {

// Replaces the real bundle test through the isMailBundleName callback. It knows two exact names,
// so "report.zip" and the empty name both count as ordinary files in DirectoryChoice.
bool StubBundleName(std::string_view name) {
    return name == "0000FFFF.MO1" || name == "12345678.PKT";
}

TEST(AttachmentPath, SafeNames) {
    struct Row {
        std::string raw, safe;
    };
    // Only the text after the last slash or backslash counts: "dir/" leaves nothing, and "a/.."
    // leaves "..", which is refused. A control byte, 0x7f included, empties the whole name instead
    // of being dropped from it, while bytes above 0x7f pass unchanged.
    const Row rows[] = {
        {"report.zip", "report.zip"},
        {"../../etc/passwd", "passwd"},
        {"C:\\Windows\\system.ini", "system.ini"},
        {"dir/", ""},
        {"..", ""},
        {".", ""},
        {"a/..", ""},
        {"", ""},
        {std::string("bad\x01name", 8), ""},
        {"tab\there", ""},
        {"del\x7f", ""},
        {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(row.safe, qv::SafeAttachmentName(row.raw));
    }
}

TEST(AttachmentPath, DirectoryChoice) {
    struct Row {
        bool news, decodeAll, wrongPassword;
        const char *name;
        const char *dir;
    };
    // News or a wrong password selects DEC/ whatever the name is. Otherwise decodeAll decides, and
    // a bundle name then still goes to IN/.
    const Row rows[] = {
        {false, false, false, "report.zip", "IN/"},
        {false, false, false, "", "IN/"},
        {false, true, false, "report.zip", "DEC/"},
        {false, true, false, "0000FFFF.MO1", "IN/"},
        {false, true, false, "12345678.PKT", "IN/"},
        {false, true, false, "", "DEC/"},
        {true, false, false, "12345678.PKT", "DEC/"},
        {true, false, false, "", "DEC/"},
        // a mail that failed its Route password never reaches the inbound
        {false, false, true, "12345678.PKT", "DEC/"},
        {false, true, true, "0000FFFF.MO1", "DEC/"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.name) + (row.news ? " news" : " mail") +
                     (row.decodeAll ? " all" : "") + (row.wrongPassword ? " wrong" : ""));
        qv::AttachmentPlace place;
        place.news = row.news;
        place.decodeAll = row.decodeAll;
        place.wrongRoutePassword = row.wrongPassword;
        place.decodeDir = "DEC/";
        place.inboundDir = "IN/";
        place.isMailBundleName = StubBundleName;
        EXPECT_EQ(row.dir, qv::AttachmentDirectory(place, row.name));
    }
}

TEST(AttachmentPath, RenameSequence) {
    std::string name = "report.zip";
    // The index of the character being varied. Each call updates both name and pos, so the same
    // two variables must be handed back for the sequence to advance.
    size_t pos = name.size() - 1;
    std::vector<std::string> seen;
    for (int i = 0; i < 13; i++) {
        ASSERT_TRUE(qv::NextRenameCandidate(name, pos));
        seen.push_back(name);
    }
    // Not a plain counter: once a position has reached 9 it stays 9 and the character to its left
    // starts at 0. So "zi9" is followed by "z09", then "z19".
    EXPECT_EQ("report.zi0", seen[0]);
    EXPECT_EQ("report.zi1", seen[1]);
    EXPECT_EQ("report.zi9", seen[9]);
    EXPECT_EQ("report.z09", seen[10]);
    EXPECT_EQ("report.z19", seen[11]);

    // The "." is skipped, and the sequence ends at the start of the name.
    std::string shortName = "a.9";
    // The last character is already 9, so the first call steps left over the "." and turns "a"
    // into "0". That gives "0.9" to "9.9", ten names, before the call returns false.
    pos = 2;
    std::set<std::string> names;
    while (qv::NextRenameCandidate(shortName, pos)) names.insert(shortName);
    EXPECT_TRUE(names.count("0.9"));
    EXPECT_TRUE(names.count("9.9"));
    EXPECT_EQ(10u, names.size());
}

TEST(AttachmentPath, ClaimsFreeNames) {
    std::set<std::string> taken = {"D/report.zip", "D/report.zi0", "D/00000000.ATT",
                                   "D/00000001.ATT"};
    // A successful claim is not added to taken, so every row starts from the same occupied names.
    qv::ClaimPath claim = [&](const std::string &path) {
        return taken.count(path) ? qv::ClaimResult::Taken : qv::ClaimResult::Claimed;
    };
    struct Row {
        const char *name, *path;
        bool renamed;
    };
    // A missing name is numbered without counting as renamed. A "*" also leads to a number, but
    // keeps a usable extension, cut to seven characters: "longextension" becomes "longext". An
    // extension that itself holds "*" gives way to ATT.
    const Row rows[] = {
        {"other.zip", "D/other.zip", false},
        {"report.zip", "D/report.zi1", true},
        {"", "D/00000002.ATT", false},
        {"*.zip", "D/00000000.zip", true},
        {"photo*", "D/00000002.ATT", true},
        {"x.*", "D/00000002.ATT", true},
        {"a*.longextension", "D/00000000.longext", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string path;
        bool renamed = false;
        ASSERT_TRUE(qv::ClaimAttachmentPath("D/", row.name, claim, path, renamed));
        EXPECT_EQ(row.path, path);
        EXPECT_EQ(row.renamed, renamed);
    }
}

TEST(AttachmentPath, ExhaustedSequenceNeverReusesAName) {
    // Every name of the sequence of "9" is taken: a numbered name follows.
    std::set<std::string> taken = {"D/9"};
    qv::ClaimPath claim = [&](const std::string &path) {
        return taken.count(path) ? qv::ClaimResult::Taken : qv::ClaimResult::Claimed;
    };
    std::string path;
    bool renamed = false;
    ASSERT_TRUE(qv::ClaimAttachmentPath("D/", "9", claim, path, renamed));
    EXPECT_EQ("D/00000000.ATT", path);
    EXPECT_TRUE(renamed);

    // Failed, unlike Taken, makes the whole call return false.
    qv::ClaimPath failing = [](const std::string &) { return qv::ClaimResult::Failed; };
    EXPECT_FALSE(qv::ClaimAttachmentPath("D/", "x", failing, path, renamed));
}

}  // namespace
