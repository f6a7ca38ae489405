// message_line_reader.cpp - buffered reading of one message's lines.

#include "import/message_line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/byte_scan.h"
#include "common/text.h"
#include "import/import_limits.h"

namespace qv {

MessageLineReader::MessageLineReader()
    : buf_(new char[kMessageReadBuffer]),
      lfMarks_(new uint64_t[kMarkWords]()),
      line_(new char[kMaxMessageLine]),
      view_(line_.get()) {}

size_t MessageLineReader::LaterLineEnd(size_t word) const {
    size_t words = (loaded_ + 63) / 64;
    for (; word < words; word++)
        if (lfMarks_[word] != 0)
            return word * 64 + static_cast<size_t>(__builtin_ctzll(lfMarks_[word]));
    return loaded_;
}

void MessageLineReader::Open(int fd, uint64_t start, uint64_t end) {
    end_ = std::max(start, end);
    lineLen_ = 0;
    view_ = line_.get();
    readFailed_ = false;
    if (fd != rememberedFd_ || start != rememberedStart_ || end_ != rememberedEnd_) {
        rememberedFd_ = fd;
        rememberedStart_ = start;
        rememberedEnd_ = end_;
        rememberedText_.clear();
        remembered_.clear();
    }
    replay_ = 0;
    if (fd != fd_) {
        fd_ = fd;
        bufStart_ = start;
        loaded_ = 0;
    }
    MoveTo(start);
}

void MessageLineReader::MoveTo(uint64_t pos) {
    if (pos >= bufStart_ && pos - bufStart_ <= loaded_) {
        bufPos_ = static_cast<size_t>(pos - bufStart_);
        bufLen_ = static_cast<size_t>(std::min<uint64_t>(loaded_, end_ - bufStart_));
        return;
    }
    bufStart_ = pos;
    loaded_ = 0;
    bufLen_ = 0;
    bufPos_ = 0;
}

void MessageLineReader::Forget() {
    fd_ = -1;
    bufStart_ = 0;
    loaded_ = 0;
    bufLen_ = 0;
    bufPos_ = 0;
    rememberedFd_ = -1;
    rememberedText_.clear();
    remembered_.clear();
    replay_ = 0;
}

bool MessageLineReader::Fill() {
    // Called with everything in the buffer handed out: at the end of the
    // message, or at the end of what was read.
    if (readFailed_ || bufStart_ + bufPos_ >= end_) return false;
    bufStart_ += bufPos_;
    loaded_ = 0;
    bufLen_ = 0;
    bufPos_ = 0;
    lfMarks_[0] = lfMarks_[1] = 0;
    for (;;) {
        ssize_t got = pread(fd_, buf_.get(), kMessageReadBuffer, static_cast<off_t>(bufStart_));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // A file shorter than its index said, or unreadable: the message
            // ends here and the caller learns why from ReadFailed().
            readFailed_ = true;
            return false;
        }
        loaded_ = static_cast<size_t>(got);
        bufLen_ = static_cast<size_t>(std::min<uint64_t>(loaded_, end_ - bufStart_));
        size_t words = (loaded_ + 63) / 64;
        MarkBytes(buf_.get(), loaded_, '\n', lfMarks_.get());
        lfMarks_[words] = 0;
        lfMarks_[words + 1] = 0;
        return true;
    }
}

int MessageLineReader::PeekByte() {
    if (bufPos_ == bufLen_ && !Fill()) return -1;
    return static_cast<unsigned char>(buf_[bufPos_]);
}

bool MessageLineReader::AtEnd() { return PeekByte() < 0; }

MessageLineReader::Physical MessageLineReader::AppendPhysicalLine(bool discardRest) {
    bool any = false;
    for (;;) {
        if (bufPos_ == bufLen_ && !Fill()) return any ? Physical::Complete : Physical::None;
        any = true;
        const char *from = buf_.get() + bufPos_;
        size_t avail = bufLen_ - bufPos_;
        size_t end = NextLineEnd(bufPos_);
        bool lf = end < bufLen_;
        size_t take = lf ? end - bufPos_ : avail;
        size_t room = kMaxMessageLine - lineLen_;
        if (take > room) {
            std::memcpy(line_.get() + lineLen_, from, room);
            lineLen_ += room;
            if (!discardRest) {
                bufPos_ += room;
                return Physical::Full;
            }
        } else {
            std::memcpy(line_.get() + lineLen_, from, take);
            lineLen_ += take;
        }
        if (lf) {
            bufPos_ += take + 1;
            return Physical::Complete;
        }
        bufPos_ += avail;
    }
}

bool MessageLineReader::ViewPhysicalLine() {
    if (bufPos_ == bufLen_ && !Fill()) return false;
    size_t end = WholeLineEnd();
    if (end == kNoLine) return false;
    view_ = buf_.get() + bufPos_;
    lineLen_ = end - bufPos_;
    bufPos_ = end + 1;
    return true;
}

void MessageLineReader::OwnLine() {
    if (view_ == line_.get()) return;
    std::memmove(line_.get(), view_, lineLen_);
    view_ = line_.get();
}

void MessageLineReader::SqueezeHeaderLine() {
    char *p = line_.get();
    size_t n = lineLen_, i = 0, out = 0;
    while (i < n && IsAsciiSpace(p[i])) i++;
    while (i < n) {
        // Words with single blanks between them stay as they are; a run of
        // other white space becomes one blank, or nothing at the end.
        size_t clean = CleanWordsLength(p + i, n - i);
        if (out != i) std::memmove(p + out, p + i, clean);
        out += clean;
        i += clean;
        while (i < n && IsAsciiSpace(p[i])) i++;
        if (i < n) p[out++] = ' ';
    }
    lineLen_ = out;
}

void MessageLineReader::TrimBodyLine(bool uuBlock) {
    const char *p = view_;
    if (uuBlock) {
        // A UU line keeps its trailing blanks (they are data); only the CR
        // of a CR LF line end goes.
        if (lineLen_ > 0 && p[lineLen_ - 1] == '\r') lineLen_--;
        return;
    }
    lineLen_ = TrimmedLength(p, lineLen_);
}

bool MessageLineReader::ReadHeaderLine() {
    uint64_t start = Position();
    if (replay_ < remembered_.size() && remembered_[replay_].start == start) {
        const RememberedLine &line = remembered_[replay_++];
        MoveTo(line.next);
        view_ = rememberedText_.data() + line.offset;
        lineLen_ = line.length;
        return true;
    }
    Physical got = AppendPhysicalLine(true);
    if (got == Physical::None) return false;
    // A line that is empty but for the CR of a CR LF line end ends the
    // header; it is never continued by the body's first line.
    bool empty = lineLen_ == 0 || (lineLen_ == 1 && line_[0] == '\r');
    while (!empty) {
        int next = PeekByte();
        if (next < 0 || next == '\r' || next == '\n' || !IsAsciiSpace(static_cast<char>(next)))
            break;
        AppendPhysicalLine(true);
    }
    SqueezeHeaderLine();
    bool any = lineLen_ > 0 || !AtEnd();
    if (any) RememberHeaderLine(start);
    return any;
}

void MessageLineReader::RememberHeaderLine(uint64_t start) {
    // A line cut short by a read error is never kept: the next pass reads
    // it again and learns of the error itself.
    if (readFailed_) {
        rememberedFd_ = -1;
        rememberedText_.clear();
        remembered_.clear();
        return;
    }
    uint64_t expected = remembered_.empty() ? rememberedStart_ : remembered_.back().next;
    if (fd_ != rememberedFd_ || start != expected ||
        rememberedText_.size() + lineLen_ > kMaxRememberedHeader)
        return;
    remembered_.push_back({start, Position(), rememberedText_.size(), lineLen_});
    rememberedText_.append(line_.get(), lineLen_);
    replay_ = remembered_.size();
}

bool MessageLineReader::ReadLine(bool inHeader, bool quotedPrintable, bool uuBlock) {
    lineLen_ = 0;
    view_ = line_.get();
    if (inHeader) return ReadHeaderLine();
    Physical got = ViewPhysicalLine() ? Physical::Complete : AppendPhysicalLine(false);
    if (got == Physical::None) return false;
    if (got == Physical::Full) return true;
    TrimBodyLine(uuBlock);
    if (quotedPrintable && lineLen_ > 0 && view_[lineLen_ - 1] == '=')
        return JoinSoftBreaks(uuBlock);
    return lineLen_ > 0 || !AtEnd();
}

void MessageLineReader::Seek(uint64_t position) {
    if (position >= bufStart_ && position - bufStart_ <= bufLen_) {
        bufPos_ = static_cast<size_t>(position - bufStart_);
        return;
    }
    bufStart_ = position;
    loaded_ = 0;
    bufLen_ = 0;
    bufPos_ = 0;
}

bool MessageLineReader::JoinSoftBreaks(bool uuBlock) {
    // A boundary such as "--=_abc==" ends in "=" too; it ends the part's
    // text and stays a line of its own.
    if (IsBoundary(Line())) return true;
    while (lineLen_ > 0 && view_[lineLen_ - 1] == '=') {
        lineLen_--;
        OwnLine();
        size_t joined = lineLen_;
        uint64_t next = Position();
        Physical got = AppendPhysicalLine(false);
        if (got == Physical::Full) return true;
        if (got == Physical::None) break;
        TrimBodyLine(uuBlock);
        if (IsBoundary(std::string_view(view_ + joined, lineLen_ - joined))) {
            // A soft break at the end of the part: the boundary is read next.
            lineLen_ = joined;
            Seek(next);
            break;
        }
    }
    return lineLen_ > 0 || !AtEnd();
}

}  // namespace qv
