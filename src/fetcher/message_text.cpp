// message_text.cpp - message lines of a reply file and their sending.

#include "fetcher/message_text.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "common/text.h"
#include "fetcher/dialogue.h"
#include "fetcher/fetcher_limits.h"

namespace qv {

MessageLines::MessageLines(FILE *file, int64_t start, int64_t end)
    : file_(file), pos_(start), end_(end) {
    failed_ = fseeko(file_, static_cast<off_t>(start), SEEK_SET) != 0;
}

MessageLines::MessageLines(std::string_view text)
    : text_(text), end_(static_cast<int64_t>(text.size())) {}

MessageLines::MessageLines(MessageLines &&other) noexcept
    : file_(other.file_),
      text_(other.text_),
      pos_(other.pos_),
      end_(other.end_),
      buf_(std::exchange(other.buf_, nullptr)),
      cap_(std::exchange(other.cap_, 0)),
      failed_(other.failed_) {}

MessageLines::~MessageLines() { std::free(buf_); }

std::string_view MessageLines::TakeRest() {
    if (file_ != nullptr || pos_ >= end_) return {};
    std::string_view rest = text_.substr(static_cast<size_t>(pos_));
    pos_ = end_;
    return rest;
}

bool MessageLines::Next(std::string_view &line) {
    if (failed_ || pos_ >= end_) return false;
    if (file_ == nullptr) {
        size_t from = static_cast<size_t>(pos_);
        size_t lf = text_.find('\n', from);
        size_t to = lf == std::string_view::npos ? text_.size() : lf + 1;
        line = text_.substr(from, to - from);
        pos_ = static_cast<int64_t>(to);
        return true;
    }
    ssize_t n = ::getline(&buf_, &cap_, file_);
    if (n <= 0) {
        failed_ = std::ferror(file_) != 0;
        return false;
    }
    // The message ends where the next record begins, line end or not.
    auto len = static_cast<int64_t>(n);
    if (len > end_ - pos_) len = end_ - pos_;
    pos_ += len;
    line = std::string_view(buf_, static_cast<size_t>(len));
    return true;
}

MessageSource loadmessage(SoupFileCursor &cursor, FILE *file, int64_t start, int64_t end,
                          std::string &buffer) {
    auto size = static_cast<size_t>(end - start);
    if (size > kMaxMessageInMemory) return MessageSource(file, start, end);
    // The buffer only grows: its bytes are overwritten, never cleared.
    if (buffer.size() < size) buffer.resize(size);
    cursor.MoveTo(start);
    size_t got = cursor.Read(reinterpret_cast<unsigned char *>(buffer.data()), size);
    // A read error leaves the message to be read from the file, where the
    // error is reported; the end of the file ends it.
    if (cursor.Error() != 0) return MessageSource(file, start, end);
    return MessageSource(std::string_view(buffer.data(), got));
}

MessageLines MessageSource::Lines() const {
    return inMemory_ ? MessageLines(text_) : MessageLines(file_, start_, end_);
}

bool isemptyline(std::string_view line) { return line == "\n" || line == "\r\n"; }

namespace {

// Text gathered for sending: bytes [0, used) of `store`, whose room only
// grows from message to message (overwritten, never cleared).
struct SendBuffer {
    std::string &store;
    size_t used = 0;
    char *Room(size_t n) {
        if (store.size() < used + n) store.resize(std::max(used + n, 2 * store.size()));
        return store.data() + used;
    }
    void Append(std::string_view text) {
        std::memcpy(Room(text.size()), text.data(), text.size());
        used += text.size();
    }
};

// Appends lines (`text` not empty) as they go out: a line beginning with
// "." gets one more, and each ends in CR LF whatever its line end was (the
// last one gets CR LF when it has no line feed).
void AppendText(std::string_view text, SendBuffer &out) {
    // At most two bytes more per line (a dot, a CR), three for a last line
    // without line feed: never more than twice the text plus three.
    char *to = out.Room(2 * text.size() + 3);
    char *p = to;
    const char *s = text.data();
    const char *end = s + text.size();
    while (s < end) {
        auto *lf = static_cast<const char *>(std::memchr(s, '\n', static_cast<size_t>(end - s)));
        const char *stop = lf != nullptr ? lf : end;
        const char *last = stop;
        if (last > s && last[-1] == '\r') --last;
        if (*s == '.') *p++ = '.';
        std::memcpy(p, s, static_cast<size_t>(last - s));
        p += last - s;
        *p++ = '\r';
        *p++ = '\n';
        s = lf != nullptr ? lf + 1 : end;
    }
    out.used += static_cast<size_t>(p - to);
}

// Appends `lines` to `out` as they go out (AppendText); with `stripBcc`
// the header lines "Bcc:" and their continuation lines are left out.
// `flush` is called whenever `out` holds kSocketSendBuffer bytes or more;
// false when it failed.  The body of a message held in memory is appended
// whole.
template <typename Flush>
bool AppendLines(MessageLines &lines, bool stripBcc, SendBuffer &out, Flush &&flush) {
    bool inHeaders = true, skipping = false;
    std::string_view line;
    while (lines.Next(line)) {
        if (inHeaders) {
            if (isemptyline(line)) {
                inHeaders = false;
                skipping = false;
            } else if (stripBcc && StartsWithNoCase(line, "Bcc:")) {
                skipping = true;
                continue;
            } else if (skipping && (line[0] == ' ' || line[0] == '\t')) {
                continue;
            } else {
                skipping = false;
            }
        }
        AppendText(line, out);
        if (!inHeaders) {
            std::string_view rest = lines.TakeRest();
            if (!rest.empty()) AppendText(rest, out);
        }
        if (out.used >= kSocketSendBuffer && !flush()) return false;
    }
    return true;
}

bool SendAll(Socket &sock, KerloLog &log, const char *text, size_t length) {
    if (sock.Send(text, length) == -1) {
        socketerror(log, sock, "Send");
        return false;
    }
    return true;
}

constexpr std::string_view kEndMark = ".\r\n";

}  // namespace

bool sendmessage(Socket &sock, KerloLog &log, const MessageSource &message, const char *path,
                 bool stripBcc, std::string &scratch) {
    SendBuffer out{scratch};
    auto flush = [&]() {
        if (out.used > 0 && !SendAll(sock, log, out.store.data(), out.used)) return false;
        out.used = 0;
        return true;
    };
    MessageLines lines = message.Lines();
    if (!AppendLines(lines, stripBcc, out, flush)) return false;
    if (lines.Failed()) {
        logprintf(log, "! Cannot read message file %s: %s\n", path, std::strerror(errno));
        // Half a message went out: the connection is dropped without the
        // end mark, so the server keeps nothing of it.
        sock.Close();
        return false;
    }
    // The end mark goes out with the last piece of the text.
    out.Append(kEndMark);
    return flush();
}

void OutgoingText::Prepare(const MessageSource &message, bool stripBcc) {
    source_ = message;
    stripBcc_ = stripBcc;
    length_ = 0;
    ready_ = false;
    if (!message.InMemory()) return;
    SendBuffer out{text_};
    MessageLines lines = message.Lines();
    AppendLines(lines, stripBcc, out, [] { return true; });
    out.Append(kEndMark);
    length_ = out.used;
    ready_ = true;
}

bool OutgoingText::Send(Socket &sock, KerloLog &log, const char *path) {
    if (ready_) return SendAll(sock, log, text_.data(), length_);
    return source_ && sendmessage(sock, log, *source_, path, stripBcc_, text_);
}

}  // namespace qv
