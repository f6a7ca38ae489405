// soup_create_test.cpp - numbered SOUP files are created exclusively: taken
// names and planted links are passed over, never written through.

#include "common/soup_create.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/test_support.h"

namespace qv {
namespace {

TEST(SoupCreateTest, PassesOverTakenNamesAndLinks) {
    qvtest::TempDir dir, outside;
    qvtest::WriteFile(dir / "00000000.MSG", "taken");
    // A dangling link does not "exist" for stat, but opening it for writing
    // would create its target outside the folder.
    ASSERT_EQ(0, ::symlink((outside / "planted").c_str(), (dir / "00000001.MSG").c_str()));
    std::string name;
    UniqueFd fd;
    EXPECT_EQ(2, CreateNumberedFile(dir.path(), "MSG", name, fd));
    EXPECT_EQ(dir / "00000002.MSG", name);
    ASSERT_TRUE(fd);
    ASSERT_EQ(3, ::write(fd.get(), "new", 3));
    fd.reset();
    EXPECT_EQ("taken", qvtest::ReadFile(dir / "00000000.MSG"));
    EXPECT_FALSE(std::filesystem::exists(outside / "planted"));
    EXPECT_EQ("new", qvtest::ReadFile(dir / "00000002.MSG"));

    // The directory part of a file path, and a folder that is missing.
    EXPECT_EQ(0, CreateNumberedFile(dir / "newsrc", "TMP", name, fd));
    EXPECT_EQ(dir / "00000000.TMP", name);
    EXPECT_EQ(-1, CreateNumberedFile(dir / "missing/newsrc", "TMP", name, fd));
}

}  // namespace
}  // namespace qv
