// background_remover.cpp - file removal on a thread of its own.

#include "common/background_remover.h"

#include <cstdio>
#include <system_error>

namespace qv {

// The first call starts the workers, and so does the first call after Finish(), which empties
// threads_. That vector is used without the mutex, so Remove() and Finish() must not run at the
// same time.
void BackgroundRemover::Remove(std::string path) {
    if (threads_.empty()) {
        // Finish() leaves this true; without the reset new workers could see an empty queue and
        // return before the path is queued.
        stopping_ = false;
        try {
            while (threads_.size() < threadCount_) threads_.emplace_back([this] { Run(); });
        } catch (const std::system_error &) {
            // Fewer threads than asked for still do the work.
        }
        if (threads_.empty()) {
            std::remove(path.c_str());
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(path));
    }
    wake_.notify_one();
}

void BackgroundRemover::Finish() {
    if (threads_.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread &thread : threads_) thread.join();
    threads_.clear();
}

void BackgroundRemover::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing is left
        std::string path = std::move(queue_.front());
        queue_.pop_front();
        // The slow removal runs unlocked, so Remove() can queue more paths meanwhile.
        lock.unlock();
        std::remove(path.c_str());
        lock.lock();
    }
}

}  // namespace qv
