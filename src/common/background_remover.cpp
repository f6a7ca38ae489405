// background_remover.cpp - file removal on a thread of its own.

#include "common/background_remover.h"

#include <cstdio>
#include <system_error>

namespace qv {

void BackgroundRemover::Remove(std::string path) {
    if (!thread_.joinable()) {
        try {
            stopping_ = false;
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error &) {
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
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void BackgroundRemover::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing is left
        std::string path = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        std::remove(path.c_str());
        lock.lock();
    }
}

}  // namespace qv
