// list_file_lines.h - ListFileLines: the one reader of list configuration
// files.  It hands out the file's lines with their byte offsets from a
// buffer read with pread, so that loading and packing pass straight through
// the file and a member lookup reads only a window around its record.  A
// line is everything up to and including its line feed (or the end of the
// file); a line longer than the buffer is handed out with its first bytes
// only, and its length tells where the next one begins.  Nothing here
// prints.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct ListFileLine {
    int64_t offset = 0;     // where the line begins in the file
    int64_t length = 0;     // bytes of the whole line, line end included
    std::string_view head;  // the line's bytes (its first ones when !whole);
                            // valid until the next call
    bool whole = true;      // head holds the whole line

    // The line without its line end ("\n" or "\r\n").
    std::string_view Text() const {
        std::string_view text = head;
        if (!whole) return text;
        if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        return text;
    }
    // True when the line ends in a line feed (the last line of a file may not).
    bool HasLineEnd() const { return whole ? !head.empty() && head.back() == '\n' : true; }
};

class ListFileLines {
  public:
    // Reads `fd` (owned by the caller) with a buffer of `capacity` bytes,
    // from offset 0.
    ListFileLines(int fd, size_t capacity);

    // The next line begins at `offset`.  A position inside the bytes
    // already read costs no read.
    void Seek(int64_t offset);
    // Lets go of the bytes read so far: the next line is read from the
    // file again (it may have been written meanwhile).
    void Forget();
    // The next line; false at the end of the file or on a read error.
    bool Next(ListFileLine &line);
    // The bytes from `offset` up to the next line when the buffer still
    // holds all of them (so a run of lines can be passed on in one piece);
    // empty when it does not.  Valid until the next call.
    std::string_view Since(int64_t offset) const {
        int64_t end = bufferStart_ + static_cast<int64_t>(pos_);
        if (offset < bufferStart_ || offset >= end) return {};
        return {buffer_.data() + (offset - bufferStart_), static_cast<size_t>(end - offset)};
    }
    // True when a read failed (the lines handed out so far are good).
    bool Failed() const { return failed_; }

  private:
    // Reads more bytes behind those in the buffer; false when none came.
    bool Fill();

    int fd_;
    std::vector<char> buffer_;
    int64_t bufferStart_ = 0;  // file offset of buffer_[0]
    size_t filled_ = 0;
    size_t pos_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
    std::string longHead_;  // first bytes of a line longer than the buffer
};

}  // namespace qv
