// pack_lists_test.cpp - the `pack` command: deleted records and stray
// lines removed, records cut short at the end, files without a user
// section, and failures that must leave the list file whole.

#include "lists/pack_lists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lists/list_fixture.h"
#include "support/tmpfs_mount.h"

namespace {

using qvtest::ListFixture;
using qvtest::Record;

// Adds to the list fixture a way to run the command with its output caught and a listing of the
// folder, with which the tests detect leftover work files.
struct PackFixture : ListFixture {
    // Progress lines and errors both go to stderr, so the returned text is the whole report in the
    // order it was written.
    std::string Pack() {
        testing::internal::CaptureStderr();
        qv::PackLists(run);
        return testing::internal::GetCapturedStderr();
    }
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(listPath).parent_path()))
            names.push_back(e.path().filename().string());
        // A directory iterator gives no particular order; sorting makes the comparison with a
        // fixed list possible.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(PackFixture, RecordsAndStrayLines) {
    const std::string head = Settings() + "ListUsers\n";
    const std::string ann = Record("ann@x", "Ann", 1, "pw");
    const std::string bob = Record("bob@x", "", 2);
    const std::string packed = "Packing list #1: Demo List\n";
    struct Row {
        const char *name;
        // The after text also shows repairs that the counts leave out. A cut record is filled up
        // with status 1 and an empty password, a lone marker is dropped, and a marker line with
        // more on it shrinks to the bare marker. In the CR LF row the marker line loses its CR
        // while the other lines keep theirs.
        std::string users, after, out;
        bool verbose;
    } rows[] = {
        {"deleted record between two", ann + Record("gone@x", "", 1, "", '*') + bob, ann + bob,
         "--> removed 1 deleted user records\n    + 0 erroneous lines\n", false},
        {"verbose names what goes", "stray line\n" + ann + Record("gone@x", "", 1, "", '*'), ann,
         "* removed erroneous line 11: stray line\n* removed deleted user record gone@x\n"
         "--> removed 1 deleted user records\n    + 1 erroneous lines\n",
         true},
        {"nothing to do", ann + bob, ann + bob, "--> nothing to do\n", false},
        {"lone marker at the end", ann + "+\n", ann, "--> nothing to do\n", false},
        {"cut after address and name", ann + "+\nbob@x\nBob\n", ann + Record("bob@x", "Bob", 1),
         "* extended partial user record at end of file\n--> nothing to do\n", false},
        {"cut after the address, no line end", ann + "+\nbob@x", ann + Record("bob@x", "", 1),
         "* extended partial user record at end of file\n--> nothing to do\n", false},
        {"deleted record cut short", ann + "*\ngone@x\n", ann,
         "--> removed 1 deleted user records\n    + 0 erroneous lines\n", false},
        {"marker line with more on it", "+ added by hand\nann@x\nAnn\n1\npw\n", ann,
         "--> nothing to do\n", false},
        {"CR LF lines", "+\r\nann@x\r\nAnn\r\n1\r\npw\r\n*\r\ngone@x\r\n\r\n1\r\n\r\n",
         "+\nann@x\r\nAnn\r\n1\r\npw\r\n",
         "--> removed 1 deleted user records\n    + 0 erroneous lines\n", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Lists of earlier rows would point at the same file and be packed too, and the list
        // number in the report would no longer be 1.
        run.lists.lists.clear();
        run.options.verbose = row.verbose;
        qvtest::WriteFile(listPath, head + row.users);
        // Loaded only after the file is written, so that the list in memory describes this row's
        // records.
        Load();
        EXPECT_EQ(packed + row.out, Pack());
        EXPECT_EQ(head + row.after, ListFile());
        EXPECT_EQ((std::vector<std::string>{"BlackList.txt", "GoodBye.txt", "NewPassword.txt",
                                            "PasswordInfo.txt", "ReadOnly.txt",
                                            "SubscribeInfo.txt", "Welcome.txt", "demo.cfg",
                                            "soup"}),
                  Files());  // no work file stays behind
    }
}

TEST_F(PackFixture, RecordsAcrossTheReadersBuffer) {
    // Many times the reader's buffer: records are passed on in pieces from
    // the buffer, and from the file where a record straddles a refill.
    std::string users, kept;
    for (int i = 0; i < 20000; i++) {
        std::string address = std::to_string(i) + "member@example.org";
        // True for 1, 4 and so on up to 19999, which makes the 6667 removed records of the report.
        bool gone = i % 3 == 1;
        bool marked = i % 7 == 2;  // a marker line with more on it
        std::string record = Record(address, "Member " + std::to_string(i), i % 4,
                                    i % 5 == 0 ? "" : "pw" + std::to_string(i), gone ? '*' : '+');
        // Replaces the two bytes of "+\n". The expected text below keeps the plain marker, so
        // these records change length while being copied and later ones no longer sit at their old
        // offsets.
        if (marked && !gone) record.replace(0, 2, "+ by hand\n");
        users += record;
        if (!gone) kept += Record(address, "Member " + std::to_string(i), i % 4,
                                  i % 5 == 0 ? "" : "pw" + std::to_string(i));
    }
    WriteList("", users);
    Load();
    EXPECT_EQ("Packing list #1: Demo List\n--> removed 6667 deleted user records\n"
              "    + 0 erroneous lines\n",
              Pack());
    // Compared as a plain condition because EXPECT_EQ would print both texts, hundreds of
    // kilobytes each, on a failure.
    EXPECT_TRUE(ListFile() == Settings() + "ListUsers\n" + kept) << "the packed file differs";
}

TEST_F(PackFixture, FilesWithoutUserSectionAreLeftAsTheyAre) {
    // A ListUsers line with more text is a user section for loading, not for
    // packing; a file without one has nothing to pack.
    for (std::string text :
         {Settings() + "ListUsers here\n" + Record("a@x", "", 1, "", '*'), Settings(),
          Settings() + "ListUsers"}) {
        SCOPED_TRACE(text);
        run.lists.lists.clear();
        qvtest::WriteFile(listPath, text);
        Load();
        // The first text does hold a deleted record, and it must survive, since packing does not
        // accept its users line.
        EXPECT_EQ("Packing list #1: Demo List\n--> nothing to do\n", Pack());
        EXPECT_EQ(text, ListFile());
    }
}

TEST_F(PackFixture, LongLinesAndManyLists) {
    std::string name(300000, 'n');  // longer than the reader's buffer
    // The record must be copied from the bytes of the file: a name read into a ListUser keeps just
    // 127 characters, while the packed file is expected to hold all 300000.
    WriteList("", Record("a@x", name, 1) + Record("b@x", "", 1, "", '*'));
    Load();
    std::string second = tmp / "second.cfg";
    // The users keyword is in lower case here and must still open the section for packing.
    qvtest::WriteFile(second, "ListName Second\nListAddress s@x\nlistusers\n" +
                                  Record("s@x", "", 1) + "junk\n");
    // Load handles only the fixture's own path. The warning about the junk line is printed here,
    // outside the capture in Pack, and so is not part of the report below.
    qv::LoadListConfig(run.lists, {run.programDir, false}, second);
    // Lists are numbered in load order. One stray line is enough for the full report with its
    // count of 0 deleted records, instead of "nothing to do".
    EXPECT_EQ("Packing list #1: Demo List\n--> removed 1 deleted user records\n"
              "    + 0 erroneous lines\nPacking list #2: Second\n"
              "--> removed 0 deleted user records\n    + 1 erroneous lines\n",
              Pack());
    EXPECT_EQ(Settings() + "ListUsers\n" + Record("a@x", name, 1), ListFile());
    EXPECT_EQ("ListName Second\nListAddress s@x\nlistusers\n" + Record("s@x", "", 1),
              qvtest::ReadFile(second));
}

TEST_F(PackFixture, NoLists) {
    // The fixture prepares files but loads no list, so the command stops at this one message.
    EXPECT_EQ("No lists are configured; cannot PACK\n", Pack());
}

TEST_F(PackFixture, FailuresLeaveTheListFileWhole) {
    WriteList("", Record("a@x", "", 1) + Record("b@x", "", 1, "", '*'));
    Load();
    std::string original = ListFile();
    // The list file has gone.
    std::filesystem::rename(listPath, tmp / "away");
    EXPECT_EQ("Packing list #1: Demo List\n! error opening " + listPath + " for reading\n",
              Pack());
    // The list file goes back to its place before the next failure is set up.
    std::filesystem::rename(tmp / "away", listPath);
    // The folder is full: the work file cannot be written.
    std::filesystem::create_directory(tmp / "small");
    qvtest::TmpfsMount mount(tmp / "small", 4096);
    // Mounting can fail where the test lacks the rights for it. The checks on the missing file
    // have been made by then.
    if (!mount.Error().empty()) GTEST_SKIP() << mount.Error();
    std::string small = tmp / "small/list.cfg";
    // Pads the file to exactly the size of the mount: the original has 256 bytes, so 3840
    // semicolons follow. No space is left for a work file, however short.
    qvtest::WriteFile(small, original + std::string(4096 - original.size() % 4096, ';'));
    // The list is pointed at the copy without loading it again. The copy begins with the same
    // bytes, so the offsets in the index still fit.
    run.lists.lists.front().file = small;
    std::string before = qvtest::ReadFile(small);
    std::string out = Pack();
    EXPECT_NE(std::string::npos, out.find("! error writing " + tmp / "small/list0000.tmp; " +
                                          small + " is unchanged\n"))
        << out;
    // The old file may be replaced only once the new one is complete, so a failed write must leave
    // each byte as it was.
    EXPECT_EQ(before, qvtest::ReadFile(small));
    // The unfinished work file must be removed as well, or it would go on taking up space in the
    // folder.
    EXPECT_FALSE(qvtest::FileExists(tmp / "small/list0000.tmp"));
}

}  // namespace
