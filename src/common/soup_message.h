// soup_message.h - cutting a SOUP message file into messages.  One reader
// serves both programs: the fetcher's posters call nextmessage, the
// gateway's import calls CutSoupMessage.  Both read never past the end of
// the file, over a buffered FILE* opened in binary mode or (the import)
// over a SoupFileCursor; the same cutting code serves both.
//
// Layouts by format letter (see soup_index.h):
//   "u"  a line "#! rnews N", then N bytes of article, repeated;
//   "m"  a line beginning "From " (not part of the message), then the
//        message up to the next line beginning "From " or the file's end;
//   "M"  runs of Ctrl-A bytes and line ends before each message; a message
//        ends where four Ctrl-A bytes in a row begin, or at the file's end;
//   "b", "B"  a 4-byte length, most significant byte first, then the message.
//
// Separator lines are matched at real line starts only, whatever their
// length.  A record of length zero holds no message and is passed over, so
// a result of "no further message" always means the end of the file.

#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace qv {

enum class SoupCutResult {
    Message,        // `span` holds the next message; the file stands at its start
    End,            // no further message: end of the file
    Damaged,        // separator line or length wrong (negative, bad number,
                    // or running past the end of the file)
    UnknownFormat,  // not one of the five format letters
};

// Byte offsets of one message in its file, end exclusive.
struct SoupMessageSpan {
    int64_t start = 0;
    int64_t end = 0;
};

// The gateway's cutter.  Called with the file positioned where the next
// record begins and `fileSize` taken when the file was opened.  On Message
// the caller reads from span.start to span.end and seeks to span.end before
// the next call.  One to three bytes left where a binary length should
// stand are ignored (End).  A length that is negative or would end beyond
// `fileSize` makes the file Damaged.
SoupCutResult CutSoupMessage(FILE *file, char format, int64_t fileSize, SoupMessageSpan &span);

// A message file read for the gateway's cutter through a buffer of its own
// (with pread: the descriptor's offset is neither used nor moved).  Moving
// on to the next record costs no system call while it lies in the buffer,
// so a file of many small messages is cut with a few large reads.
class SoupFileCursor {
  public:
    explicit SoupFileCursor(int fd);
    // The offset of the next byte the cutter reads.
    int64_t Offset() const { return start_ + static_cast<int64_t>(pos_); }
    // Continues at `offset` (after a message: span.end).
    void MoveTo(int64_t offset);
    // The system error of a failed read (0: none).  A failed read looks
    // like the end of the file to the cutter; the caller must ask.
    int Error() const { return error_; }

    // For the cutter: the next byte or EOF, and up to `n` bytes.
    int Get() { return pos_ < len_ || Fill() ? buf_[pos_++] : EOF; }
    size_t Read(unsigned char *to, size_t n);

  private:
    bool Fill();

    int fd_;
    std::unique_ptr<unsigned char[]> buf_;
    int64_t start_ = 0;  // file offset of buf_[0]
    size_t len_ = 0;
    size_t pos_ = 0;
    int error_ = 0;
};

// The same cut on a cursor: the file stands at span.start on Message.
SoupCutResult CutSoupMessage(SoupFileCursor &file, char format, int64_t fileSize,
                             SoupMessageSpan &span);

// The fetcher's splitter.  Called like CutSoupMessage; returns the length
// of the next message with the file positioned at its first byte, 0 when
// the file holds no further message, -1 when the record is malformed or the
// letter unknown.  A record announcing more bytes than the file still holds
// ends at the end of the file: the length returned covers only the bytes
// that are there.
int32_t nextmessage(FILE *file, char format);
// The same split on a cursor, against `fileSize` taken when the file was
// opened: the cursor stands at the message's first byte.  A read error
// looks like the end of the file here too (0): the caller asks the cursor.
int32_t nextmessage(SoupFileCursor &file, char format, int64_t fileSize);

// The length prefix of a "b" or "B" record: four bytes, most significant
// first.  Writers that learn the length only after the message (a POP3 or
// NNTP transfer) write a placeholder, then seek back and write the real
// length here (or, on a flushed stream, with PatchSoupLength, which leaves
// the stream where it stands and reads nothing back).  False on a write
// error.
inline constexpr size_t kSoupLengthSize = 4;
bool WriteSoupLength(FILE *file, uint32_t length);
bool PatchSoupLength(int fd, off_t at, uint32_t length);

}  // namespace qv
