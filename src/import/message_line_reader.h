// message_line_reader.h - MessageLineReader: the line reader both import
// passes use on one message of a SOUP message file.  It reads the byte
// range [start, end) of the file through its own read-ahead buffer (the
// message is never loaded whole) and hands out one logical line at a time
// in a line buffer allocated once: header lines unfolded and with their
// white space squeezed, body lines with trailing blanks dropped and
// quoted-printable soft line breaks joined.
// Prints nothing; a read error ends the message early and is kept in
// ReadFailed().

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace qv {

class MessageLineReader {
  public:
    MessageLineReader();
    MessageLineReader(const MessageLineReader &) = delete;
    MessageLineReader &operator=(const MessageLineReader &) = delete;

    // Positions the reader on the bytes [start, end) of the open file `fd`
    // (read with pread, so the file's own offset is left alone).
    void Open(int fd, uint64_t start, uint64_t end);

    // Reads the next logical line into Line().  `inHeader`: header rules
    // (folded lines joined, white space runs made one blank, cut at the
    // buffer size); otherwise body rules (trailing blanks dropped unless
    // `uuBlock`, soft line breaks joined when `quotedPrintable`; a body
    // line longer than the buffer comes in several pieces, none lost).
    // False at the end of the message when nothing was left to read.
    bool ReadMessageLine(bool inHeader, bool quotedPrintable, bool uuBlock);

    // Valid until the next call of ReadMessageLine or Open.
    std::string_view Line() const { return {view_, lineLen_}; }
    // Offset in the file of the first byte not yet handed out.
    uint64_t Position() const { return bufStart_ + bufPos_; }
    bool AtEnd();
    bool ReadFailed() const { return readFailed_; }

  private:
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
    void SqueezeHeaderLine();
    void TrimBodyLine(bool uuBlock);

    int fd_ = -1;
    uint64_t end_ = 0;
    std::unique_ptr<char[]> buf_;
    uint64_t bufStart_ = 0;  // file offset of buf_[0]
    size_t bufLen_ = 0;
    size_t bufPos_ = 0;
    std::unique_ptr<char[]> line_;
    const char *view_ = nullptr;  // the current line: in line_ or in buf_
    size_t lineLen_ = 0;
    bool readFailed_ = false;
};

}  // namespace qv
