// background_syncer.h - BackgroundSyncer: makes finished files durable on a
// thread of its own, so that waiting for the disk overlaps with the work
// that follows.  A writer hands over the descriptor of a complete file and
// goes on; whoever needs the file on the disk (before giving it its final
// name, or before removing the source of its contents) waits for its
// ticket.  Descriptors are synced and closed in the order they were handed
// over.  When no thread can be started, each is synced at once.  Nothing
// here prints.

#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "common/unique_fd.h"

namespace qv {

class BackgroundSyncer {
  public:
    BackgroundSyncer() = default;
    ~BackgroundSyncer() { Finish(); }
    BackgroundSyncer(const BackgroundSyncer &) = delete;
    BackgroundSyncer &operator=(const BackgroundSyncer &) = delete;

    // Takes an open descriptor; the thread syncs and closes it.  The
    // ticket names it for Wait().  While kMaxSyncsQueued descriptors wait,
    // it first waits for the oldest.
    uint64_t Sync(UniqueFd fd);
    // Waits until the descriptor of `ticket` is synced and closed: 0, or
    // the system error of its sync or close.  A ticket is waited for once.
    int Wait(uint64_t ticket);
    // Waits until every descriptor handed over so far is done and stops
    // the thread; results not yet waited for stay available.
    void Finish();

  private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_, done_;  // work to do; a descriptor done
    std::deque<std::pair<uint64_t, UniqueFd>> queue_;
    std::map<uint64_t, int> results_;  // done, not yet waited for
    uint64_t next_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qv
