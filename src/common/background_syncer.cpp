// background_syncer.cpp - syncing finished files on a thread of its own.

#include "common/background_syncer.h"

#include <cerrno>
#include <system_error>

#include "common/durable.h"
#include "common/limits.h"

namespace qv {

namespace {

// 0, or the system error of the sync or of the close.
int SyncAndClose(UniqueFd &fd) {
    // errno is read before Close() can overwrite it; an error of the sync outranks one of the
    // close, which is tried either way.
    int error = SyncDescriptor(fd.get()) ? 0 : errno;
    if (!fd.Close() && error == 0) error = errno;
    return error;
}

}  // namespace

uint64_t BackgroundSyncer::Sync(UniqueFd fd) {
    std::unique_lock<std::mutex> lock(mutex_);
    uint64_t ticket = next_++;
    if (!thread_.joinable()) {
        try {
            // Finish() leaves this true; a restarted thread would otherwise return as soon as the
            // queue is empty, and a later ticket would never be done.
            stopping_ = false;
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error &) {
            lock.unlock();
            int error = SyncAndClose(fd);
            lock.lock();
            results_[ticket] = error;
            return ticket;
        }
    }
    // Room appears when Run() takes an entry, but done_ is signalled only after that entry is
    // synced.
    done_.wait(lock, [this] { return queue_.size() < kMaxSyncsQueued; });
    queue_.emplace_back(ticket, std::move(fd));
    lock.unlock();
    wake_.notify_one();
    return ticket;
}

int BackgroundSyncer::Wait(uint64_t ticket) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return results_.count(ticket) != 0; });
    auto it = results_.find(ticket);
    int error = it->second;
    results_.erase(it);
    return error;
}

void BackgroundSyncer::Finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!thread_.joinable()) return;
        stopping_ = true;
    }
    wake_.notify_one();
    // Joined without the mutex, which Run() needs to empty the queue and return.
    thread_.join();
}

void BackgroundSyncer::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing is left
        auto [ticket, fd] = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        int error = SyncAndClose(fd);
        lock.lock();
        results_[ticket] = error;
        // Callers of Wait() for different tickets and of Sync() share done_; waking just one could
        // reach a caller whose condition still fails.
        done_.notify_all();
    }
}

}  // namespace qv
