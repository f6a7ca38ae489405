// fido_stream.h - FidoStream: a buffered reader over an open packet or
// netmail file, and the three stream readers of the export: ReadChar,
// ReadField and ReadTextLine.  A packet of any size is read a buffer at a
// time; positions are 64-bit, and the readers can go back to a noted
// position (the header scan, the pre-scan and the tear line test do).
//
// Nothing here prints.  A read error counts as the end of the file.

#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

class FidoStream {
  public:
    // Reads `fd` from its current offset; the stream does not own it.
    explicit FidoStream(int fd);
    // The same with a buffer of `capacity` bytes (more than any line limit
    // the stream is read with, plus one).
    FidoStream(int fd, size_t capacity);
    FidoStream(const FidoStream &) = delete;
    FidoStream &operator=(const FidoStream &) = delete;

    // The next byte, or -1 at the end of the file.
    int Get() {
        if (pos_ == end_ && !Fill()) return -1;
        return static_cast<unsigned char>(buffer_[pos_++]);
    }
    // The next byte without taking it, or -1.
    int Peek() {
        if (pos_ == end_ && !Fill()) return -1;
        return static_cast<unsigned char>(buffer_[pos_]);
    }
    // Up to `size` bytes; returns how many were read.
    size_t Read(void *out, size_t size);
    int64_t Tell() const { return base_ + static_cast<int64_t>(pos_); }
    // Moves to an absolute position; false when the file cannot seek.
    bool Seek(int64_t position);
    // True once a read failed (not merely ended).
    bool Failed() const { return failed_; }
    // Keeps the bytes from `position` on in the buffer while the stream
    // reads on, as long as they fill at most half of it, so that a Seek
    // back there (the pre-scan's) reads nothing twice.  Release ends it.
    void Hold(int64_t position) { hold_ = position; }
    void Release() { hold_ = -1; }

    // The bytes buffered after the position (at least one unless the file
    // ended); Skip(n) takes n of them.  For the line readers' tight loops.
    bool Buffered(const char *&data, size_t &size) {
        if (pos_ == end_ && !Fill()) return false;
        data = buffer_.get() + pos_;
        size = end_ - pos_;
        return true;
    }
    // Like Buffered, but with at least `want` bytes in one piece when the
    // file still holds them (want below the buffer's size): the unread
    // bytes move to the buffer's start and more are read behind them.
    // Fewer than `want` means the file ends (or a read failed) within.
    bool Window(size_t want, const char *&data, size_t &size);
    void Skip(size_t n) { pos_ += n; }

  private:
    bool Fill();
    void TopUp(size_t want);
    // Moves the bytes still needed (from the held position, else from the
    // current one) to the buffer's start.
    void Compact();

    int fd_;
    size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    size_t pos_ = 0, end_ = 0;
    int64_t base_ = 0;  // file offset of buffer_[0]
    int64_t hold_ = -1;
    bool failed_ = false;
};

// The next byte of the stream, or 0 at the end of the file.
int ReadChar(FidoStream &stream);

// Reads bytes up to and including a terminating NUL, storing at most
// `limit` of them; a longer field is cut there and its remainder stays in
// the stream.  The end of the file ends the field.  Returns the number of
// characters stored.
size_t ReadField(FidoStream &stream, std::string &out, size_t limit);

// Results of ReadTextLine.
enum class TextLine : uint8_t {
    End = 0,       // a NUL or the end of the file: the text is over
    Complete = 1,  // a carriage return ended the line (not stored)
    Cut = 2,       // `limit` characters stored; the rest follows in the next call
};

// Reads one line of message text into `line`.  A line feed as the first
// character is dropped, so CR LF pairs read like CRs.  A line of exactly
// `limit` characters followed by its carriage return (or the text's end)
// is complete, not cut: only a longer line has a rest.
TextLine ReadTextLine(FidoStream &stream, std::string &line, size_t limit);

// The same without a copy: `line` shows the line inside the stream's
// buffer and stays valid until the next read of the stream (a Seek back
// inside the line keeps it).  `limit` is below kFidoStreamBuffer.
TextLine ReadTextLine(FidoStream &stream, std::string_view &line, size_t limit);

// Reads and drops the rest of the current line; Complete or End.
TextLine SkipTextLine(FidoStream &stream);

}  // namespace qv
