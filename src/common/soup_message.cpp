// soup_message.cpp - the one reader of SOUP message files, with the
// gateway's and the fetcher's views of a record that runs past the end.

#include "common/soup_message.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/limits.h"

namespace qv {

namespace {

enum class Cut { Message, End, Malformed, PastEnd, Unknown };

constexpr char kRnewsMark[] = "#! rnews ";
constexpr size_t kRnewsMarkLength = sizeof kRnewsMark - 1;
constexpr char kFromMark[] = "From ";
constexpr size_t kFromMarkLength = sizeof kFromMark - 1;
constexpr int kCtrlA = 1;
constexpr int kMmdfRun = 4;

// The byte sources the cutter reads: a stdio stream (the fetcher's
// posters) and a SoupFileCursor (the gateway's import).
struct StdioSource {
    FILE *file;
    int Get() { return getc_unlocked(file); }
    size_t Read(unsigned char *to, size_t n) { return std::fread(to, 1, n, file); }
    int64_t Tell() { return ftello(file); }
    bool Seek(int64_t offset) { return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0; }
};

struct CursorSource {
    SoupFileCursor &cursor;
    int Get() { return cursor.Get(); }
    size_t Read(unsigned char *to, size_t n) { return cursor.Read(to, n); }
    int64_t Tell() { return cursor.Offset(); }
    bool Seek(int64_t offset) {
        cursor.MoveTo(offset);
        return true;
    }
};

// Reads one line through its LF (or to the end of the file), keeping its
// first `keep` bytes in `head`.  False at the end of the file when nothing
// was read.  `pos` follows every byte read.
template <typename Source>
bool ReadLineHead(Source &file, int64_t &pos, char *head, size_t keep, size_t &headLength) {
    headLength = 0;
    bool any = false;
    int c;
    while ((c = file.Get()) != EOF) {
        any = true;
        pos++;
        if (headLength < keep) head[headLength++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    return any;
}

bool BeginsWith(const char *head, size_t length, const char *mark, size_t markLength) {
    return length >= markLength && std::memcmp(head, mark, markLength) == 0;
}

// The article length of a "#! rnews " line: blanks, an optional sign,
// decimal digits; text after the digits is ignored.  False without digits,
// for a negative length or one that does not fit a message length.
bool ParseRnewsLength(const char *text, size_t length, int64_t &out) {
    size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t')) i++;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    size_t digits = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; i++, digits++) {
        value = value * 10 + (text[i] - '0');
        if (value > kMaxSoupMessageLength) return false;
    }
    if (digits == 0 || (negative && value != 0)) return false;
    out = value;
    return true;
}

template <typename Source>
Cut CutRnews(Source &file, int64_t &pos, SoupMessageSpan &span) {
    char head[kMaxFetcherLine];
    size_t length;
    if (!ReadLineHead(file, pos, head, sizeof head, length)) return Cut::End;
    if (!BeginsWith(head, length, kRnewsMark, kRnewsMarkLength)) return Cut::Malformed;
    int64_t articleLength;
    if (!ParseRnewsLength(head + kRnewsMarkLength, length - kRnewsMarkLength, articleLength))
        return Cut::Malformed;
    span.start = pos;
    span.end = pos + articleLength;
    return Cut::Message;
}

template <typename Source>
Cut CutMailbox(Source &file, int64_t &pos, SoupMessageSpan &span) {
    char head[kFromMarkLength];
    size_t length;
    if (!ReadLineHead(file, pos, head, sizeof head, length)) return Cut::End;
    if (!BeginsWith(head, length, kFromMark, kFromMarkLength)) return Cut::Malformed;
    span.start = pos;
    for (;;) {
        int64_t lineStart = pos;
        if (!ReadLineHead(file, pos, head, sizeof head, length)) {
            span.end = pos;
            break;
        }
        if (BeginsWith(head, length, kFromMark, kFromMarkLength)) {
            span.end = lineStart;
            break;
        }
    }
    return Cut::Message;
}

template <typename Source>
Cut CutMmdf(Source &file, int64_t &pos, SoupMessageSpan &span) {
    int c;
    while ((c = file.Get()) != EOF && (c == kCtrlA || c == '\r' || c == '\n')) pos++;
    if (c == EOF) return Cut::End;
    span.start = pos++;
    // Four Ctrl-A bytes in a row never hold a line end, so they always lie
    // within one line: searching the byte stream finds the same end.
    int run = 0;
    while ((c = file.Get()) != EOF) {
        pos++;
        run = c == kCtrlA ? run + 1 : 0;
        if (run == kMmdfRun) break;
    }
    span.end = c == EOF ? pos : pos - kMmdfRun;
    return Cut::Message;
}

template <typename Source>
Cut CutBinary(Source &file, int64_t &pos, SoupMessageSpan &span) {
    unsigned char bytes[kSoupLengthSize];
    size_t got = file.Read(bytes, sizeof bytes);
    pos += static_cast<int64_t>(got);
    if (got < sizeof bytes) return Cut::End;  // one to three bytes left: nothing more
    uint32_t length = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                      (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]};
    if (length > kMaxSoupMessageLength) return Cut::Malformed;  // a negative length
    span.start = pos;
    span.end = pos + length;
    return Cut::Message;
}

// Finds the next non-empty record.  On Message and PastEnd the file stands
// at span.start; on PastEnd span.end is the announced end beyond fileSize.
template <typename Source>
Cut CutRecord(Source &file, char format, int64_t fileSize, SoupMessageSpan &span) {
    int64_t here = file.Tell();
    if (here < 0) return Cut::Malformed;
    int64_t pos = here;
    for (;;) {
        Cut cut;
        switch (format) {
            case 'u':
                cut = CutRnews(file, pos, span);
                break;
            case 'm':
                cut = CutMailbox(file, pos, span);
                break;
            case 'M':
                cut = CutMmdf(file, pos, span);
                break;
            case 'b':
            case 'B':
                cut = CutBinary(file, pos, span);
                break;
            default:
                return Cut::Unknown;
        }
        if (cut != Cut::Message) return cut;
        if (span.end - span.start > kMaxSoupMessageLength) return Cut::Malformed;
        bool pastEnd = span.end > fileSize;
        if (span.end > span.start || pastEnd) {
            if (pos != span.start && !file.Seek(span.start)) return Cut::Malformed;
            return pastEnd ? Cut::PastEnd : Cut::Message;
        }
        // An empty record: nothing to hand on, go on with the next one.
        if (pos != span.end && !file.Seek(span.end)) return Cut::Malformed;
        pos = span.end;
    }
}

// The gateway's view of a cut.
template <typename Source>
SoupCutResult GatewayCut(Source &&file, char format, int64_t fileSize, SoupMessageSpan &span) {
    switch (CutRecord(file, format, fileSize, span)) {
        case Cut::Message:
            return SoupCutResult::Message;
        case Cut::End:
            return SoupCutResult::End;
        case Cut::Unknown:
            return SoupCutResult::UnknownFormat;
        case Cut::Malformed:
        case Cut::PastEnd:
            break;
    }
    return SoupCutResult::Damaged;
}

}  // namespace

SoupCutResult CutSoupMessage(FILE *file, char format, int64_t fileSize, SoupMessageSpan &span) {
    return GatewayCut(StdioSource{file}, format, fileSize, span);
}

SoupCutResult CutSoupMessage(SoupFileCursor &file, char format, int64_t fileSize,
                             SoupMessageSpan &span) {
    return GatewayCut(CursorSource{file}, format, fileSize, span);
}

SoupFileCursor::SoupFileCursor(int fd)
    : fd_(fd), buf_(std::make_unique_for_overwrite<unsigned char[]>(kSoupCursorBuffer)) {}

void SoupFileCursor::MoveTo(int64_t offset) {
    if (offset >= start_ && offset - start_ <= static_cast<int64_t>(len_)) {
        pos_ = static_cast<size_t>(offset - start_);
        return;
    }
    start_ = offset;
    len_ = 0;
    pos_ = 0;
}

bool SoupFileCursor::Fill() {
    if (error_ != 0) return false;
    start_ += static_cast<int64_t>(pos_);
    len_ = 0;
    pos_ = 0;
    for (;;) {
        ssize_t got = ::pread(fd_, buf_.get(), kSoupCursorBuffer, static_cast<off_t>(start_));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error_ = errno;
        if (got <= 0) return false;
        len_ = static_cast<size_t>(got);
        return true;
    }
}

size_t SoupFileCursor::Read(unsigned char *to, size_t n) {
    size_t done = 0;
    while (done < n && (pos_ < len_ || Fill())) {
        size_t take = std::min(n - done, len_ - pos_);
        std::memcpy(to + done, buf_.get() + pos_, take);
        pos_ += take;
        done += take;
    }
    return done;
}

namespace {

// The fetcher's view of a cut.
template <typename Source>
int32_t FetcherCut(Source &&file, char format, int64_t fileSize) {
    SoupMessageSpan span;
    switch (CutRecord(file, format, fileSize, span)) {
        case Cut::Message:
            return static_cast<int32_t>(span.end - span.start);
        case Cut::PastEnd:
            // The poster stops at the end of the file.
            return static_cast<int32_t>(span.start < fileSize ? fileSize - span.start : 0);
        case Cut::End:
            return 0;
        case Cut::Malformed:
        case Cut::Unknown:
            break;
    }
    return -1;
}

}  // namespace

int32_t nextmessage(FILE *file, char format) {
    struct stat st;
    if (::fstat(fileno(file), &st) != 0) return -1;
    return FetcherCut(StdioSource{file}, format, static_cast<int64_t>(st.st_size));
}

int32_t nextmessage(SoupFileCursor &file, char format, int64_t fileSize) {
    return FetcherCut(CursorSource{file}, format, fileSize);
}

namespace {

struct SoupLengthBytes {
    unsigned char bytes[kSoupLengthSize];
};

SoupLengthBytes EncodeSoupLength(uint32_t length) {
    return {{static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 16),
             static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)}};
}

}  // namespace

bool WriteSoupLength(FILE *file, uint32_t length) {
    const SoupLengthBytes word = EncodeSoupLength(length);
    return std::fwrite(word.bytes, 1, sizeof word.bytes, file) == sizeof word.bytes;
}

bool PatchSoupLength(int fd, off_t at, uint32_t length) {
    const SoupLengthBytes word = EncodeSoupLength(length);
    ssize_t put;
    do {
        put = pwrite(fd, word.bytes, sizeof word.bytes, at);
    } while (put < 0 && errno == EINTR);
    return put == static_cast<ssize_t>(sizeof word.bytes);
}

}  // namespace qv
