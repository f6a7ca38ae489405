// background_remover.h - BackgroundRemover: removes files on a thread of
// its own, so that a slow removal overlaps with the work that follows.
// Freeing the blocks of a large file can keep a process waiting for a long
// time (on a file system mounted with online discard, most of a second
// for a few hundred megabytes) while it uses hardly any processor time.
// With one thread (the default) files are removed in the order they were
// handed over; with more, removals start in that order and overlap, for a
// caller to whom the order among the files does not matter.  Finish() (and
// the destructor) wait until all of them are gone.  When no thread can be
// started, files are removed at once.  Nothing here prints; a removal that
// fails leaves the file where it was.

#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv {

class BackgroundRemover {
  public:
    explicit BackgroundRemover(size_t threads = 1) : threadCount_(threads ? threads : 1) {}
    ~BackgroundRemover() { Finish(); }
    BackgroundRemover(const BackgroundRemover &) = delete;
    BackgroundRemover &operator=(const BackgroundRemover &) = delete;

    void Remove(std::string path);
    // Waits until every file handed over so far is removed.
    void Finish();

  private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> queue_;
    bool stopping_ = false;
    size_t threadCount_;
    std::vector<std::thread> threads_;
};

}  // namespace qv
