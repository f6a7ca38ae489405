// unique_fd.h - UniqueFd and UniqueFile: owners of an open file descriptor
// and of a stdio stream that close it when they go out of scope, so that no
// error path leaks one.  Close() reports the result of closing, which for a
// written file is the last chance to learn of a failed write.

#pragma once

#include <unistd.h>

#include <cstdio>
#include <utility>

namespace qv {

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Close(); }
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        Close();
        fd_ = fd;
    }
    // Closes the descriptor; false when close() failed.  A closed owner
    // returns true.
    bool Close() {
        if (fd_ < 0) return true;
        return ::close(std::exchange(fd_, -1)) == 0;
    }

  private:
    int fd_ = -1;
};

class UniqueFile {
  public:
    UniqueFile() = default;
    explicit UniqueFile(std::FILE *file) : file_(file) {}
    ~UniqueFile() { Close(); }
    UniqueFile(UniqueFile &&other) noexcept : file_(other.release()) {}
    UniqueFile &operator=(UniqueFile &&other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFile(const UniqueFile &) = delete;
    UniqueFile &operator=(const UniqueFile &) = delete;

    std::FILE *get() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }
    std::FILE *release() { return std::exchange(file_, nullptr); }
    void reset(std::FILE *file = nullptr) {
        Close();
        file_ = file;
    }
    // Closes the stream (flushing what it holds); false when that failed.
    bool Close() {
        if (file_ == nullptr) return true;
        return std::fclose(std::exchange(file_, nullptr)) == 0;
    }

  private:
    std::FILE *file_ = nullptr;
};

}  // namespace qv
