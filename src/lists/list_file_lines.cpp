// list_file_lines.cpp - buffered line reading of list files by offset.

#include "lists/list_file_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv {

ListFileLines::ListFileLines(int fd, size_t capacity) : fd_(fd), buffer_(capacity) {}

void ListFileLines::Seek(int64_t offset) {
    // The file may have grown since its end was met.
    atEnd_ = false;
    if (offset >= bufferStart_ && offset <= bufferStart_ + static_cast<int64_t>(filled_)) {
        pos_ = static_cast<size_t>(offset - bufferStart_);
        return;
    }
    bufferStart_ = offset;
    filled_ = pos_ = 0;
}

void ListFileLines::Forget() {
    bufferStart_ = 0;
    filled_ = pos_ = 0;
    atEnd_ = failed_ = false;
}

bool ListFileLines::Fill() {
    if (atEnd_ || failed_) return false;
    if (filled_ == buffer_.size()) {
        // Keep the unread bytes and make room behind them.
        std::memmove(buffer_.data(), buffer_.data() + pos_, filled_ - pos_);
        bufferStart_ += static_cast<int64_t>(pos_);
        filled_ -= pos_;
        pos_ = 0;
        if (filled_ == buffer_.size()) return false;
    }
    for (;;) {
        ssize_t got = ::pread(fd_, buffer_.data() + filled_, buffer_.size() - filled_,
                              bufferStart_ + static_cast<int64_t>(filled_));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed_ = true;
        if (got <= 0) {
            atEnd_ = true;
            return false;
        }
        filled_ += static_cast<size_t>(got);
        return true;
    }
}

bool ListFileLines::Next(ListFileLine &line) {
    size_t searched = pos_;
    for (;;) {
        const char *start = buffer_.data() + pos_;
        const char *found = static_cast<const char *>(
            std::memchr(buffer_.data() + searched, '\n', filled_ - searched));
        if (found != nullptr) {
            size_t length = static_cast<size_t>(found - start) + 1;
            line = {bufferStart_ + static_cast<int64_t>(pos_), static_cast<int64_t>(length),
                    std::string_view(start, length), true};
            pos_ += length;
            return true;
        }
        searched = filled_;
        size_t before = pos_;
        if (Fill()) {
            searched -= before - pos_;  // the bytes may have moved to the front
            continue;
        }
        if (filled_ == pos_) return false;
        if (filled_ < buffer_.size() || pos_ != 0) {
            // The last line of the file, without a line end.
            size_t length = filled_ - pos_;
            line = {bufferStart_ + static_cast<int64_t>(pos_), static_cast<int64_t>(length),
                    std::string_view(start, length), true};
            pos_ = filled_;
            return true;
        }
        break;  // a line longer than the whole buffer
    }
    // Keep the line's first bytes and pass over the rest of it.
    longHead_.assign(buffer_.data(), buffer_.size());
    int64_t offset = bufferStart_;
    int64_t length = static_cast<int64_t>(filled_);
    bufferStart_ += static_cast<int64_t>(filled_);
    filled_ = pos_ = 0;
    for (;;) {
        if (!Fill()) break;
        const void *found = std::memchr(buffer_.data(), '\n', filled_);
        if (found != nullptr) {
            size_t rest = static_cast<size_t>(static_cast<const char *>(found) - buffer_.data()) + 1;
            length += static_cast<int64_t>(rest);
            pos_ = rest;
            break;
        }
        length += static_cast<int64_t>(filled_);
        bufferStart_ += static_cast<int64_t>(filled_);
        filled_ = 0;
    }
    line = {offset, length, longHead_, false};
    return true;
}

}  // namespace qv
