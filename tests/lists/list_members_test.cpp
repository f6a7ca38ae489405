// list_members_test.cpp - the list file's line reader, member records read
// back by index node, lookup by address, derived passwords, the Bcc header
// and the lookup of lists by address and area.

#include "lists/list_members.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/unique_fd.h"
#include "lists/list_file_lines.h"
#include "lists/list_fixture.h"
#include "lists/mail_list.h"

namespace {

using qvtest::ListFixture;
using qvtest::Record;

TEST(ListFileLines, OffsetsLineEndsAndLongLines) {
    qvtest::TempDir tmp;
    std::string longLine(100, 'x');
    // The offsets checked below come from this text: "ab" with CR LF takes bytes 0 to 3, the empty
    // line is byte 4, the 100 x with their line feed take 5 to 105, and "last" starts at 106
    // without a line end.
    qvtest::WriteFile(tmp / "f", "ab\r\n\n" + longLine + "\nlast");
    qv::UniqueFd fd(::open((tmp / "f").c_str(), O_RDONLY));
    qv::ListFileLines lines(fd.get(), 16);  // a buffer smaller than the long line
    qv::ListFileLine line;
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ(0, line.offset);
    EXPECT_EQ("ab", line.Text());
    EXPECT_TRUE(line.HasLineEnd());
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ(4, line.offset);
    EXPECT_EQ("", line.Text());
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ(5, line.offset);
    // The length counts the line feed, 100 + 1, although only the first 16 bytes, one buffer full,
    // are kept in head.
    EXPECT_EQ(101, line.length);
    EXPECT_FALSE(line.whole);
    EXPECT_EQ(std::string(16, 'x'), line.head);
    // The unread rest of the long line is skipped here; it must not come back as lines of its own.
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ(106, line.offset);
    EXPECT_EQ("last", line.Text());
    EXPECT_FALSE(line.HasLineEnd());
    EXPECT_FALSE(lines.Next(line));
    // Back to an earlier line, and to one inside the buffer.
    lines.Seek(4);
    // The reader had already reported the end of the file, so a seek must also make it readable
    // again.
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ(4, line.offset);
    lines.Seek(0);
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ("ab", line.Text());
}

TEST_F(ListFixture, FindListUserComparesCaseButKeysOnExactBytes) {
    WriteList("", Record("Ann@Example.org", "Ann", 2, "pw") + Record("bob@example.org", "", 1));
    qv::MailList &list = Load();
    qv::ListUser user;
    qv::ListUserPlace place;
    ASSERT_TRUE(qv::FindListUser(list, run.log, "Ann@Example.org", user, place));
    EXPECT_EQ("Ann", user.name);
    EXPECT_EQ(2, user.status);
    EXPECT_EQ("pw", user.password);
    // Chain 1 belongs to the letter a in either case, and position counts from 0 within the chain.
    EXPECT_EQ(1u, place.chain);
    EXPECT_EQ(0u, place.position);
    // Other letter case: another key, so not found.
    EXPECT_FALSE(qv::FindListUser(list, run.log, "ann@example.org", user, place));
    // No address here begins with c, so this lookup meets an empty chain, while the one before it
    // met a chain with a near match.
    EXPECT_FALSE(qv::FindListUser(list, run.log, "carl@example.org", user, place));
}

TEST_F(ListFixture, RecordsThatAreNotAsIndexed) {
    WriteList("", Record("ann@example.org", std::string(300, 'n'), 1) + "+\nb@x\n");
    qv::MailList &list = Load();
    qv::ListUser user;
    {
        qv::ListUserFile file(list, run.log);
        ASSERT_TRUE(qv::ReadListUser(file, list.index[1][0], user));
        EXPECT_EQ(127u, user.name.size());  // a text field keeps 127 characters
    }
    // A record is a marker line and four more lines. Adding 2 steps over "+\n" and lands on the
    // first letter of the address, so no marker is found. The partial record does start at a
    // marker, but the file ends after its address line.
    struct Row {
        const char *name;
        int64_t offset;
    } rows[] = {{"not at a marker", list.index[1][0].offset + 2},
                {"record cut short", list.partial.offset}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        qv::ListUserFile file(list, run.log);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(qv::ReadListUser(file, {0, row.offset}, user));
        EXPECT_EQ("! internal consistency error in file " + listPath + "\n",
                  testing::internal::GetCapturedStderr());
    }
    // A list file that has gone: one message for the whole walk.
    std::remove(listPath.c_str());
    testing::internal::CaptureStderr();
    // Ann's node is still in the index, so a walk that got as far as reading would have counted
    // one member.
    int visited = 0;
    qv::ForEachListMember(list, run.log, [&](const qv::ListUser &) { visited++; });
    EXPECT_EQ(0, visited);
    EXPECT_EQ("! error obtaining user data from file " + listPath + "\n",
              testing::internal::GetCapturedStderr());
}

TEST_F(ListFixture, BccListsReceivingMembersTwoToALine) {
    std::string users;
    // Only c has status 3. It sits between the others to show that a skipped member leaves no gap:
    // d moves up and pairs with e.
    for (const char *a : {"a@x", "b@x", "c@x", "d@x", "e@x", "f@x"})
        users += Record(a, "", a[0] == 'c' ? 3 : 1);
    WriteList("", users);
    qv::MailList &list = Load();
    char *text = nullptr;
    size_t size = 0;
    std::FILE *out = open_memstream(&text, &size);
    size_t addresses = 0;
    EXPECT_TRUE(qv::WriteListBcc(out, list, run.log, addresses));
    // The stream must be closed before text and size are read, since open_memstream brings them up
    // to date only on a flush or close. The buffer then belongs to the caller, hence the free
    // below.
    std::fclose(out);
    EXPECT_EQ(5u, addresses);  // the barred member receives nothing
    EXPECT_EQ("Bcc: <a@x>, <b@x>,\n   <d@x>, <e@x>,\n   <f@x>\n", std::string(text, size));
    std::free(text);
}

TEST_F(ListFixture, WalkInFileOrderGivesTheIndexOrder) {
    // Members whose nodes are out of file order (a changed password moves a
    // record to the end, its node keeps its place) and an unreadable one:
    // the walk through the file visits what reading chain by chain does.
    std::string users;
    // Steps of 7 modulo 26 reach all 26 letters before repeating, so neighbours in the file fall
    // into different chains and each chain gets 11 or 12 members. The positions 5 and 2 used below
    // therefore exist.
    for (int i = 0; i < 300; i++)
        users += Record(std::string(1, static_cast<char>('a' + i * 7 % 26)) + std::to_string(i) +
                            "@x",
                        "N" + std::to_string(i), i % 4, "p" + std::to_string(i));
    WriteList("", users);
    qv::MailList &list = Load();
    // Two nodes of one chain now point at each other's records, so following the chain means
    // jumping backwards in the file.
    std::swap(list.index[3][0].offset, list.index[3][5].offset);
    // No address starts with a character other than a letter, so chain 0 was empty. It now holds
    // the t members, which come first in index order though their records are spread over the
    // file.
    std::swap(list.index[0], list.index[20]);
    list.index[7][2].offset += 1;  // no marker there
    auto Visited = [&](bool plain) {
        std::string out;
        auto add = [&](const qv::ListUser &u) {
            out += u.address + "|" + u.name + "|" + std::to_string(u.status) + "|" + u.password +
                   "\n";
        };
        testing::internal::CaptureStderr();
        // The reference order: nodes are read one at a time, chain after chain, however far apart
        // their records lie.
        if (plain) {
            qv::ListUserFile file(list, run.log);
            qv::ListUser user;
            for (const auto &chain : list.index)
                for (const auto &node : chain)
                    if (qv::ReadListUser(file, node, user)) add(user);
        } else {
            qv::ForEachListMember(list, run.log, add);
        }
        // Warnings are added after the members, so both walks must also complain alike about the
        // unreadable record.
        out += testing::internal::GetCapturedStderr();
        return out;
    };
    std::string plain = Visited(true);
    // Each member adds three bars, so 897 bars make 299 members, the 300 written less the
    // unreadable one. Without this count two empty walks would compare equal.
    EXPECT_EQ(299u, static_cast<size_t>(std::count(plain.begin(), plain.end(), '|')) / 3);
    EXPECT_EQ(plain, Visited(false));
}

TEST_F(ListFixture, DerivedPasswordsAndNewMembers) {
    WriteList("ListPassword secret\nNewStatus 2\n", "");
    qv::MailList &list = Load();
    // The literal value pins the derivation for this list password and address. NewListUser must
    // give the new member the same one.
    EXPECT_EQ("822feb80", qv::DeriveUserPassword(list, "ann@example.org"));
    // The sender name differs from the address in letter case only, which still counts as
    // repeating it.
    qv::ImportMessage msg = Message("ann@example.org", "subscribe", "ANN@example.org");
    qv::ListUser user = qv::NewListUser(list, msg);
    EXPECT_EQ("ann@example.org", user.address);
    EXPECT_EQ("", user.name);  // the name only repeats the address
    EXPECT_EQ(2, user.status);
    EXPECT_EQ("822feb80", user.password);
    // CR and LF each turn into a blank. A line break kept in the name would push the status and
    // password lines of the record out of place.
    msg.senderName = "Ann\r\nBcc: x";
    EXPECT_EQ("Ann  Bcc: x", qv::NewListUser(list, msg).name);  // one line in the file
    // Without a list password there is nothing to derive from, and the new member gets an empty
    // password.
    list.password.clear();
    EXPECT_EQ("", qv::NewListUser(list, msg).password);
}

TEST_F(ListFixture, ListsByAddressAndArea) {
    WriteList("ListArea Demo.List\n", "");
    Load();
    // The same path is written again, but the first list stays loaded with its settings in memory,
    // so two lists are now searched. The lookups return the position in load order, or -1.
    qvtest::WriteFile(listPath, "ListName Two\nListAddress two@lists.example\n");
    Load();
    EXPECT_EQ(0, qv::FindListByAddress(run.lists, "DEMO@lists.example"));
    EXPECT_EQ(1, qv::FindListByAddress(run.lists, "two@lists.example"));
    EXPECT_EQ(-1, qv::FindListByAddress(run.lists, "three@lists.example"));
    EXPECT_EQ(0, qv::FindListByArea(run.lists, "DEMO.LIST"));
    // The second list has no area; an empty search text must not match it.
    EXPECT_EQ(-1, qv::FindListByArea(run.lists, ""));
    EXPECT_EQ(0u, qv::ListLetterIndex("1a"));
    EXPECT_EQ(26u, qv::ListLetterIndex("Zed"));
}

}  // namespace
