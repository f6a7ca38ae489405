// files_test.cpp - existence, the directory test and the program directory.

#include "common/files.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

// Checks existence and directory tests against a real temporary folder. DirectoryOfPathExists
// looks at the part of a path before its last separator and also hands back the folder name it
// tested, so each row checks both. The program directory is checked for its closing separator,
// which lets a file name be appended directly.
TEST(Files, ExistAndDirectoryTest) {
    qvtest::TempDir tmp;
    qvtest::WriteFile(tmp / "file", "x");
    EXPECT_TRUE(qv::exist(tmp / "file"));
    EXPECT_TRUE(qv::exist(tmp.path()));
    EXPECT_FALSE(qv::exist(tmp / "none"));
    EXPECT_FALSE(qv::exist(""));

    struct Row {
        std::string path;
        bool ok;
        std::string tested;
    } rows[] = {
        {tmp.path(), true, tmp.path().substr(0, tmp.path().size() - 1)},
        {tmp / "none/", false, tmp / "none"},
        {tmp / "file/", false, tmp / "file"},  // a file is not a directory
        {tmp / "whatever", true, tmp.path().substr(0, tmp.path().size() - 1)},
        {"", false, ""},
        {"noseparator", false, ""},
        {"/", true, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path);
        // The "?" must be replaced in every row, also on failure: a path without a separator
        // stores an empty name.
        std::string tested = "?";
        EXPECT_EQ(row.ok, qv::DirectoryOfPathExists(row.path, tested));
        EXPECT_EQ(row.tested, tested);
    }
}

TEST(Files, ProgramDirectoryEndsInSeparator) {
    std::string dir = qv::ProgramDirectory("ignored");
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ('/', dir.back());
    EXPECT_TRUE(qv::exist(dir));
}

}  // namespace
