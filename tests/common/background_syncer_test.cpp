// background_syncer_test.cpp - descriptors handed to the syncer are synced
// and closed, each result reaches the one who waits for its ticket, also
// with more descriptors than the syncer holds at once, and a descriptor
// that cannot be synced reports its error.

#include "common/background_syncer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "common/limits.h"
#include "support/test_support.h"

namespace {

TEST(BackgroundSyncer, SyncsAndClosesEveryDescriptorInItsTicket) {
    qvtest::TempDir dir;
    qv::BackgroundSyncer syncer;
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        std::vector<uint64_t> tickets;
        std::vector<int> numbers;
        // More than the syncer holds at once: handing over waits, never fails.
        for (size_t i = 0; i < 3 * qv::kMaxSyncsQueued; i++) {
            std::string path = dir / ("f" + std::to_string(round) + "_" + std::to_string(i));
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(1, ::write(fd, "x", 1));
            numbers.push_back(fd);
            tickets.push_back(syncer.Sync(qv::UniqueFd(fd)));
        }
        // Waited for in any order.
        for (size_t i = tickets.size(); i-- > 0;) EXPECT_EQ(0, syncer.Wait(tickets[i]));
        // Every descriptor was closed by the syncer.
        for (int fd : numbers) EXPECT_EQ(-1, ::fcntl(fd, F_GETFD));
        syncer.Finish();  // the next round starts a new thread
    }
}

TEST(BackgroundSyncer, ReportsTheErrorOfADescriptorThatCannotBeSynced) {
    int ends[2];
    ASSERT_EQ(0, ::pipe(ends));
    qv::UniqueFd writeEnd(ends[1]);
    qv::BackgroundSyncer syncer;
    uint64_t ticket = syncer.Sync(qv::UniqueFd(ends[0]));  // a pipe has nothing to sync
    syncer.Finish();  // the result stays for the one who waits
    EXPECT_EQ(EINVAL, syncer.Wait(ticket));
}

}  // namespace
