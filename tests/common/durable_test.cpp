// Tests for the durability helpers: syncing by descriptor, path and folder,
// and the early write-back hint.

#include "common/durable.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/unique_fd.h"
#include "support/test_support.h"

namespace qv {
namespace {

TEST(Durable, SyncsFilesFoldersAndStartsWriteback) {
    qvtest::TempDir dir;
    std::string path = dir / "data";
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
    ASSERT_TRUE(fd);
    std::string block(1 << 16, 'x');
    ASSERT_EQ(::write(fd.get(), block.data(), block.size()), (ssize_t)block.size());
    EXPECT_TRUE(StartWriteback(fd.get(), 0, (off_t)block.size()));
    EXPECT_TRUE(SyncDescriptor(fd.get()));
    EXPECT_TRUE(SyncToDisk(path));
    EXPECT_TRUE(SyncDirectoryOf(path));
    EXPECT_FALSE(SyncToDisk(dir / "missing"));
    EXPECT_FALSE(StartWriteback(-1, 0, 0));
}

}  // namespace
}  // namespace qv
