// fido_stream.cpp - the buffered stream and the text readers of the export.

#include "export/fido_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/byte_scan.h"
#include "export/export_limits.h"

namespace qv {

// A line of any width the settings allow (16 bits) and the byte after it
// fit the buffer in one piece.
static_assert(kFidoStreamBuffer > UINT16_MAX + 1);

FidoStream::FidoStream(int fd) : FidoStream(fd, kFidoStreamBuffer) {}

FidoStream::FidoStream(int fd, size_t capacity)
    : fd_(fd), capacity_(capacity), buffer_(std::make_unique_for_overwrite<char[]>(capacity)) {
    off_t here = lseek(fd_, 0, SEEK_CUR);
    base_ = here < 0 ? 0 : static_cast<int64_t>(here);
}

void FidoStream::Compact() {
    size_t from = pos_;
    if (hold_ >= base_ && hold_ < base_ + static_cast<int64_t>(pos_)) {
        auto held = static_cast<size_t>(hold_ - base_);
        if (end_ - held <= capacity_ / 2) from = held;
    }
    std::memmove(buffer_.get(), buffer_.get() + from, end_ - from);
    base_ += static_cast<int64_t>(from);
    pos_ -= from;
    end_ -= from;
}

bool FidoStream::Fill() {
    Compact();
    for (;;) {
        ssize_t got = ::read(fd_, buffer_.get() + end_, capacity_ - end_);
        if (got > 0) {
            end_ += static_cast<size_t>(got);
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed_ = true;
        return false;
    }
}

size_t FidoStream::Read(void *out, size_t size) {
    auto *dst = static_cast<char *>(out);
    size_t done = 0;
    while (done < size) {
        if (pos_ == end_ && !Fill()) break;
        size_t n = std::min(size - done, end_ - pos_);
        std::memcpy(dst + done, buffer_.get() + pos_, n);
        pos_ += n;
        done += n;
    }
    return done;
}

bool FidoStream::Seek(int64_t position) {
    if (position >= base_ && position <= base_ + static_cast<int64_t>(end_)) {
        pos_ = static_cast<size_t>(position - base_);
        return true;
    }
    if (position < 0 || lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return false;
    base_ = position;
    pos_ = end_ = 0;
    return true;
}

void FidoStream::TopUp(size_t want) {
    Compact();
    // A held stretch that leaves no room for `want` more is let go.
    if (capacity_ - pos_ < want) {
        hold_ = -1;
        Compact();
    }
    while (end_ - pos_ < want) {
        ssize_t got = ::read(fd_, buffer_.get() + end_, capacity_ - end_);
        if (got > 0) {
            end_ += static_cast<size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed_ = true;
        return;
    }
}

bool FidoStream::Window(size_t want, const char *&data, size_t &size) {
    if (end_ - pos_ < want) TopUp(std::min(want, capacity_));
    return Buffered(data, size);
}

int ReadChar(FidoStream &stream) {
    int c = stream.Get();
    return c < 0 ? 0 : c;
}

size_t ReadField(FidoStream &stream, std::string &out, size_t limit) {
    out.clear();
    while (out.size() < limit) {
        int c = stream.Get();
        if (c <= 0) break;
        out.push_back(static_cast<char>(c));
    }
    return out.size();
}

TextLine ReadTextLine(FidoStream &stream, std::string_view &line, size_t limit) {
    line = {};
    if (stream.Peek() == '\n') stream.Skip(1);
    const char *data;
    size_t size;
    // The line, and the byte after a line of `limit` characters, in one piece.
    if (!stream.Window(limit + 1, data, size)) return TextLine::End;
    size_t span = std::min(size, limit);
    // Whole sixteen-byte blocks are searched where the buffer holds them;
    // an end found past `span` does not count.
    size_t take = std::min(FindCrOrNul(data, std::min(size, (span + 15) & ~size_t{15})), span);
    line = std::string_view(data, take);
    if (take < span) {
        stream.Skip(take + 1);
        return data[take] == '\r' ? TextLine::Complete : TextLine::End;
    }
    stream.Skip(take);
    // Fewer bytes than asked for: the file ends here.
    if (size == take) return TextLine::End;
    // `limit` characters read: the line is over when its end follows.
    char next = data[take];
    if (next == '\r' || next == '\0') {
        stream.Skip(1);
        return next == '\r' ? TextLine::Complete : TextLine::End;
    }
    return TextLine::Cut;
}

TextLine ReadTextLine(FidoStream &stream, std::string &line, size_t limit) {
    std::string_view view;
    TextLine r = ReadTextLine(stream, view, limit);
    line.assign(view);
    return r;
}

TextLine SkipTextLine(FidoStream &stream) {
    const char *data;
    size_t size;
    while (stream.Buffered(data, size)) {
        size_t take = FindCrOrNul(data, size);
        if (take < size) {
            char stop = data[take];
            stream.Skip(take + 1);
            return stop == '\r' ? TextLine::Complete : TextLine::End;
        }
        stream.Skip(take);
    }
    return TextLine::End;
}

}  // namespace qv
