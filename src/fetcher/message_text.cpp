// message_text.cpp - message lines of a reply file and their sending.

#include "fetcher/message_text.h"

#include <sys/types.h>
#include <unistd.h>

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

bool sendmessage(Socket &sock, KerloLog &log, const MessageSource &message, const char *path,
                 bool stripBcc, std::string &out) {
    out.clear();
    auto flush = [&]() {
        if (out.empty()) return true;
        if (sock.Send(out.data(), out.size()) == -1) {
            socketerror(log, sock, "Send");
            return false;
        }
        out.clear();
        return true;
    };
    MessageLines lines = message.Lines();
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
        if (line[0] == '.') out.push_back('.');
        if (line.back() == '\n') line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.append(line);
        out.append("\r\n");
        if (out.size() >= kSocketSendBuffer && !flush()) return false;
    }
    if (lines.Failed()) {
        logprintf(log, "! Cannot read message file %s: %s\n", path, std::strerror(errno));
        // Half a message went out: the connection is dropped without the
        // end mark, so the server keeps nothing of it.
        sock.Close();
        return false;
    }
    // The end mark goes out with the last piece of the text.
    out.append(".\r\n");
    return flush();
}

}  // namespace qv
