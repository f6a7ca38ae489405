// config_line.h - reading and splitting the lines of a configuration file,
// shared by the gateway and the fetcher.
//
// A line is read with a fixed limit of characters (the gateway reads 254,
// the fetcher 255); a longer line is cut there and its remainder is the
// next line, with its own line number.  Line ends ("\n", "\r\n") and any
// carriage returns or line feeds at the end of a line are removed; nothing
// else is trimmed.  A Ctrl-Z (0x1A) ends the file.  A NUL byte ends the
// text of its line (the rest of that line is read and dropped), so no
// setting ever holds a NUL.  Reading stops quietly at a read error.

#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace qv {

class ConfigLineReader {
  public:
    // `file` stays owned by the caller; `limit` characters per read.
    ConfigLineReader(std::FILE *file, size_t limit) : file_(file), limit_(limit) {}

    // The next line without its line end; false at the end of the file.
    bool Next(std::string &line);
    // Number of the line last returned, counting from 1.
    long LineNumber() const { return lineNumber_; }

  private:
    int Get();
    void Unget(int c);

    std::FILE *file_;
    size_t limit_;
    long lineNumber_ = 0;
    bool ended_ = false;
    std::array<int, 2> back_{};
    size_t backCount_ = 0;
};

// True for lines that carry no keyword: empty, or ";" as first character.
inline bool IsConfigSkipLine(std::string_view line) { return line.empty() || line[0] == ';'; }

// A text split at its first blank (the space character only; a TAB belongs
// to the word).  The run of blanks after the word is removed; `rest` runs
// to the end of the text, inner and trailing blanks included.  Without a
// blank `rest` is empty.
struct WordSplit {
    std::string_view word;
    std::string_view rest;
};
WordSplit SplitFirstWord(std::string_view text);

// Prints "Warning: <message> in line <line> of <file>" and an empty line to
// standard error.  Configuration warnings never stop the reading.
void configwarn(const char *message, long line, const std::string &file);

}  // namespace qv
