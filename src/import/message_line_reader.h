// message_line_reader.h - MessageLineReader: the line reader both import
// passes use on one message of a SOUP message file.  It reads the byte
// range [start, end) of the file through its own read-ahead buffer (the
// message is never loaded whole).  The buffer is filled in large reads that
// run on past the message, so the next pass over the message, and the
// next message of the file, mostly find their bytes already there; the
// file is read about once whatever the number of passes.  It hands out
// one logical line at a time
// in a line buffer allocated once: header lines unfolded and with their
// white space squeezed, body lines with trailing blanks dropped and
// quoted-printable soft line breaks joined.
// The header lines at the start of the last message opened are kept as
// handed out (up to kMaxRememberedHeader bytes), so that the next pass over
// the same message gets them without unfolding and squeezing them again.
// Prints nothing; a read error ends the message early and is kept in
// ReadFailed().

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_scan.h"
#include "import/import_limits.h"

namespace qv {

class MessageLineReader {
  public:
    MessageLineReader();
    MessageLineReader(const MessageLineReader &) = delete;
    MessageLineReader &operator=(const MessageLineReader &) = delete;

    // Positions the reader on the bytes [start, end) of the open file `fd`
    // (read with pread, so the file's own offset is left alone).  Bytes
    // read ahead from `fd` since the last Forget(), and the header lines
    // kept from the last pass over the same range, are used again.
    void Open(int fd, uint64_t start, uint64_t end);
    // Drops what was read ahead and the header lines kept: the next Open
    // reads its file afresh.  To be called before a descriptor number is
    // used for another file.
    void Forget();

    // Reads the next logical line into Line().  `inHeader`: header rules
    // (folded lines joined, white space runs made one blank, cut at the
    // buffer size); otherwise body rules (trailing blanks dropped unless
    // `uuBlock`, soft line breaks joined when `quotedPrintable`; a body
    // line longer than the buffer comes in several pieces, none lost).
    // False at the end of the message when nothing was left to read.
    bool ReadMessageLine(bool inHeader, bool quotedPrintable, bool uuBlock) {
        // The common case, a whole body line in the read-ahead buffer, is
        // handed out from there.
        if (!inHeader && !uuBlock) {
            size_t lf = WholeLineEnd();
            if (lf != kNoLine) {
                const char *from = buf_.get() + bufPos_;
                size_t length = TrimmedLength(from, lf - bufPos_);
                bufPos_ = lf + 1;
                view_ = from;
                lineLen_ = length;
                if (quotedPrintable && length > 0 && from[length - 1] == '=')
                    return JoinSoftBreaks(uuBlock);
                return length > 0 || bufPos_ < bufLen_ || !AtEnd();
            }
        }
        return ReadLine(inHeader, quotedPrintable, uuBlock);
    }

    // Hands whole body lines that lie in the read-ahead buffer, read by the
    // body rules without soft line breaks or UU blocks, to `take(line)`
    // for as long as their first byte (their line end when empty)
    // satisfies `plain` and `take` accepts them.  Stops before the first
    // other line, before a line too long for one piece, and at the end of
    // what was read.  Line() is not changed.
    template <typename Plain, typename Take>
    void TakeLines(Plain &&plain, Take &&take) {
        for (;;) {
            size_t lf = WholeLineEnd();
            if (lf == kNoLine) return;
            const char *from = buf_.get() + bufPos_;
            if (!plain(from[0]) || !take(std::string_view(from, TrimmedLength(from, lf - bufPos_))))
                return;
            bufPos_ = lf + 1;
        }
    }

    // A MIME boundary line is never part of a soft line break: neither
    // joined to the line before it nor continued by the next.  `test`
    // (with `context`) tells a boundary line; null: none is known.
    using BoundaryTest = bool (*)(const void *context, std::string_view line);
    void SetBoundaryTest(BoundaryTest test, const void *context) {
        boundaryTest_ = test;
        boundaryContext_ = context;
    }

    // Valid until the next call of ReadMessageLine or Open.
    std::string_view Line() const { return {view_, lineLen_}; }
    // Offset in the file of the first byte not yet handed out.
    uint64_t Position() const { return bufStart_ + bufPos_; }
    bool AtEnd();
    bool ReadFailed() const { return readFailed_; }

  private:
    // Words of line-end marks for the read-ahead buffer, with two more
    // that stay clear.
    static constexpr size_t kMarkWords = kMessageReadBuffer / 64 + 2;

    // Index in the buffer of the first line end at or after `from` among
    // the bytes read (loaded_ or beyond when there is none).  Lines shorter
    // than 64 bytes and most shorter than 128 are found without a branch.
    size_t NextLineEnd(size_t from) const {
        size_t word = from / 64;
        unsigned shift = from % 64;
        uint64_t low = lfMarks_[word] >> shift;
        uint64_t high = lfMarks_[word + 1];
        if ((low | high) != 0) {
            uint64_t useHigh = -static_cast<uint64_t>(low == 0);
            return from +
                   static_cast<size_t>(__builtin_ctzll((low & ~useHigh) | (high & useHigh))) +
                   (useHigh & (64 - shift));
        }
        return LaterLineEnd(word + 2);
    }
    size_t LaterLineEnd(size_t word) const;
    static constexpr size_t kNoLine = ~size_t{0};
    // The line end of the line at bufPos_ when the whole line lies in the
    // buffer and fits one piece; kNoLine otherwise.
    size_t WholeLineEnd() const {
        if (bufPos_ >= bufLen_) return kNoLine;
        size_t lf = NextLineEnd(bufPos_);
        return lf < bufLen_ && lf - bufPos_ < kMaxMessageLine ? lf : kNoLine;
    }
    // The length of a body line without its trailing blanks and the CR of
    // a CR LF line end (left in, the CR would become an extra line break in
    // the Fidonet text).
    static size_t TrimmedLength(const char *line, size_t length) {
        while (length > 0 &&
               (line[length - 1] == ' ' || line[length - 1] == '\n' || line[length - 1] == '\r'))
            length--;
        return length;
    }
    bool ReadLine(bool inHeader, bool quotedPrintable, bool uuBlock);
    // Header rules: the next line, kept from an earlier pass when it was.
    bool ReadHeaderLine();
    // Keeps the header line just read, which began at `start`, when it
    // continues the lines kept from the start of the message.
    void RememberHeaderLine(uint64_t start);
    // Continues reading at file offset `pos` (within the message), using
    // the bytes read ahead when they hold it.
    void MoveTo(uint64_t pos);
    // The line ends in a soft line break: joins the lines that continue it.
    bool JoinSoftBreaks(bool uuBlock);
    enum class Physical { None, Complete, Full };
    // Appends one physical line (its LF consumed, not stored) to the line
    // buffer.  When the buffer fills: `discardRest` skips the rest of the
    // physical line, otherwise reading stops there and Full is returned.
    Physical AppendPhysicalLine(bool discardRest);
    // A whole body line that lies in the read-ahead buffer is handed out
    // from there without a copy; false when it does not.
    bool ViewPhysicalLine();
    // Moves a line handed out from the read-ahead buffer into the line
    // buffer, before more is appended to it.
    void OwnLine();
    int PeekByte();
    bool Fill();
    // Goes back (or on) to the file offset `position` of the message.
    void Seek(uint64_t position);
    bool IsBoundary(std::string_view line) const {
        return boundaryTest_ != nullptr && boundaryTest_(boundaryContext_, line);
    }
    void SqueezeHeaderLine();
    void TrimBodyLine(bool uuBlock);

    int fd_ = -1;
    uint64_t end_ = 0;
    std::unique_ptr<char[]> buf_;
    std::unique_ptr<uint64_t[]> lfMarks_;  // line ends in buf_, bit per byte
    uint64_t bufStart_ = 0;                // file offset of buf_[0]
    size_t loaded_ = 0;                    // bytes of the file in buf_
    size_t bufLen_ = 0;                    // of those, the bytes of the message
    size_t bufPos_ = 0;
    std::unique_ptr<char[]> line_;
    const char *view_ = nullptr;  // the current line: in line_ or in buf_
    size_t lineLen_ = 0;
    bool readFailed_ = false;
    BoundaryTest boundaryTest_ = nullptr;
    const void *boundaryContext_ = nullptr;

    // Header lines handed out since the start of the message [start, end)
    // of `fd`: the text of each at `offset` in rememberedText_, and the
    // file offsets where it and the line after it begin.
    struct RememberedLine {
        uint64_t start, next;
        size_t offset, length;
    };
    int rememberedFd_ = -1;
    uint64_t rememberedStart_ = 0, rememberedEnd_ = 0;
    std::string rememberedText_;
    std::vector<RememberedLine> remembered_;
    size_t replay_ = 0;  // the kept line the next header line may be
};

}  // namespace qv
