// message_text.h - reading one message of a SOUP reply file line by line,
// and sending it to a server as a dot-stuffed text with CR LF line ends
// and the end mark ".\r\n".  Both posters use them.

#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "common/soup_message.h"
#include "fetcher/kerlo_log.h"
#include "fetcher/socket.h"

namespace qv {

// The lines of bytes [start, end) of a message file, or of a message held
// in memory, each with its line feed (the last one may have none), of any
// length.
class MessageLines {
  public:
    MessageLines(FILE *file, int64_t start, int64_t end);
    explicit MessageLines(std::string_view text);
    ~MessageLines();
    MessageLines(MessageLines &&other) noexcept;
    MessageLines(const MessageLines &) = delete;
    MessageLines &operator=(const MessageLines &) = delete;
    MessageLines &operator=(MessageLines &&) = delete;
    // False at the end of the message (or of the file, or on a read error).
    bool Next(std::string_view &line);
    // The lines not yet taken, all at once, of a message held in memory;
    // empty for one read from its file (its lines come one by one).
    std::string_view TakeRest();
    // True once the seek to the start failed or a read failed.
    bool Failed() const { return failed_; }

  private:
    FILE *file_ = nullptr;
    std::string_view text_;  // the message, when it is held in memory
    int64_t pos_ = 0, end_ = 0;
    char *buf_ = nullptr;
    size_t cap_ = 0;
    bool failed_ = false;
};

// One message of a reply file: held in memory when it is not large (so
// that its headers and its text are not read again for every use), else
// read from the file for each use.
class MessageSource {
  public:
    // A message held in memory; `text` must outlive the source.
    explicit MessageSource(std::string_view text) : text_(text), inMemory_(true) {}
    // A message read from bytes [start, end) of `file` for each use.
    MessageSource(FILE *file, int64_t start, int64_t end)
        : file_(file), start_(start), end_(end) {}
    MessageLines Lines() const;
    bool InMemory() const { return inMemory_; }

  private:
    FILE *file_ = nullptr;
    int64_t start_ = 0, end_ = 0;
    std::string_view text_;
    bool inMemory_ = false;
};

// Message [start, end) of a reply file read through `cursor` (which then
// stands after it) into `buffer`, reused from message to message, when it
// is not larger than kMaxMessageInMemory; a larger one, or one the cursor
// could not read, is read from `file` for each use (where a read error is
// reported).
MessageSource loadmessage(SoupFileCursor &cursor, FILE *file, int64_t start, int64_t end,
                          std::string &buffer);

// True for a line that ends a header block ("\n" or "\r\n").
bool isemptyline(std::string_view line);

// Sends the message as a dot-stuffed text: a line beginning with "." gets
// one more, every line ends in CR LF (a line feed alone becomes CR LF, a
// last line without one gets it), then ".\r\n".  With `stripBcc` the
// header lines "Bcc:" and their continuation lines are left out: they name
// recipients that no other recipient may see.  The text goes out in large
// sends, gathered in `scratch` (its room is reused from message to
// message; its bytes are overwritten, its size only grows).
// False when the file could not be read (logged "! Cannot read message
// file %s: <reason>") or a send failed (reported as "Send").
bool sendmessage(Socket &sock, KerloLog &log, const MessageSource &message, const char *path,
                 bool stripBcc, std::string &scratch);

// The text of one message as it goes out (as sendmessage sends it), made
// ready before it is needed: a message held in memory is dot-stuffed while
// the server still answers an earlier command, so that after its go-ahead
// the whole text leaves in one send.  A message read from its file is
// streamed by Send as sendmessage streams it.  Send may be called again
// (a message sent in several transactions) until the next Prepare.
class OutgoingText {
  public:
    void Prepare(const MessageSource &message, bool stripBcc);
    // False as sendmessage (a read error reported, or a failed send), and
    // without a message prepared.
    bool Send(Socket &sock, KerloLog &log, const char *path);

  private:
    std::optional<MessageSource> source_;
    bool stripBcc_ = false;
    bool ready_ = false;
    std::string text_;  // its room reused from message to message
    size_t length_ = 0;  // of the prepared text in text_
};

}  // namespace qv
