// soup_lock_test.cpp - the SOUP folder lock: one holder at a time, also
// across processes, and released with its owner.

#include "common/soup_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_support.h"

namespace qv {
namespace {

TEST(SoupFolderLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    qvtest::TempDir dir;
    SoupFolderLock first;
    ASSERT_EQ(SoupLockResult::Locked, first.Acquire(dir.path()));

    // flock locks belong to the open file, so a second open in this
    // process competes exactly as another program would.
    SoupFolderLock second;
    EXPECT_EQ(SoupLockResult::Busy, second.Acquire(dir.path()));
    EXPECT_FALSE(second.Held());

    first.Release();
    EXPECT_EQ(SoupLockResult::Locked, second.Acquire(dir.path()));
}

TEST(SoupFolderLock, AnotherProcessSeesTheFolderBusy) {
    qvtest::TempDir dir;
    SoupFolderLock lock;
    ASSERT_EQ(SoupLockResult::Locked, lock.Acquire(dir.path()));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SoupFolderLock other;
        _exit(other.Acquire(dir.path()) == SoupLockResult::Busy ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(SoupFolderLock, MissingFolderIsAnError) {
    qvtest::TempDir dir;
    SoupFolderLock lock;
    EXPECT_EQ(SoupLockResult::Error, lock.Acquire(dir / "missing/"));
}

}  // namespace
}  // namespace qv
