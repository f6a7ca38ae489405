// config_file_test.cpp - regular files only, and include loops found also
// through another name of the same file.

#include "common/config_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.h"

namespace {

// Opens files in a temporary directory and feeds the identities obtained there to an include
// chain. The chain is then asked by path whether a file is open, which must work through a
// symbolic link too.
TEST(ConfigFile, OpensRegularFilesOnly) {
    qvtest::TempDir tmp;
    qvtest::WriteFile(tmp / "a.cfg", "x\n");
    qv::FileId id;
    std::FILE *file = qv::OpenConfigFile(tmp / "a.cfg", id);
    ASSERT_NE(nullptr, file);
    std::fclose(file);
    // A directory, a missing path and a device must all give null.
    for (std::string path : {tmp.path(), tmp / "none", std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(nullptr, qv::OpenConfigFile(path, id));
    }
}

TEST(ConfigFile, IncludeChain) {
    qvtest::TempDir tmp;
    qvtest::WriteFile(tmp / "a.cfg", "");
    qvtest::WriteFile(tmp / "b.cfg", "");
    ASSERT_EQ(0, symlink((tmp / "a.cfg").c_str(), (tmp / "alias.cfg").c_str()));
    qv::IncludeChain chain;
    EXPECT_EQ(0u, chain.IncludeDepth());
    qv::FileId a, b;
    std::fclose(qv::OpenConfigFile(tmp / "a.cfg", a));
    std::fclose(qv::OpenConfigFile(tmp / "b.cfg", b));
    chain.Enter(a);
    // The first file entered is depth 0, so two open files make depth 1.
    EXPECT_EQ(0u, chain.IncludeDepth());
    chain.Enter(b);
    EXPECT_EQ(1u, chain.IncludeDepth());
    // The alias was never entered itself; it matches because it leads to a.cfg.
    EXPECT_TRUE(chain.IsOpen(tmp / "alias.cfg"));
    EXPECT_TRUE(chain.IsOpen(tmp / "b.cfg"));
    EXPECT_FALSE(chain.IsOpen(tmp / "none.cfg"));
    // Leaving drops the file entered last, b.cfg.
    chain.Leave();
    EXPECT_FALSE(chain.IsOpen(tmp / "b.cfg"));
}

}  // namespace
