// config_line.cpp - bounded configuration line reader and word splitter.

#include "common/config_line.h"

namespace qv {

namespace {
// Cuts a configuration file into numbered lines of bounded length and splits a text at its first
// blank. Next() takes its characters through Get(), which returns what Unget() put back before it
// reads the file again, so looking past a carriage return or the limit loses nothing.
constexpr int kCtrlZ = 0x1A;
}

int ConfigLineReader::Get() {
    if (backCount_ > 0) return back_[--backCount_];
    return std::getc(file_);
}

void ConfigLineReader::Unget(int c) {
    // The array is a stack: the character put back last is read first. EOF is not stored.
    if (c != EOF && backCount_ < back_.size()) back_[backCount_++] = c;
}

bool ConfigLineReader::Next(std::string &line) {
    line.clear();
    if (ended_) return false;
    bool any = false;
    bool afterNul = false;
    size_t count = 0;
    for (;;) {
        int c = Get();
        if (c == EOF || c == kCtrlZ) {
            ended_ = true;
            break;
        }
        any = true;
        if (c == '\n') break;
        if (c == '\r') {
            int next = Get();
            // A carriage return without a line feed after it stays in the line as an ordinary
            // character.
            if (next == '\n') break;
            Unget(next);
        }
        if (c == '\0') afterNul = true;
        if (!afterNul) line.push_back(static_cast<char>(c));
        // Characters dropped after a NUL count too: the limit bounds what is read, not what is
        // stored.
        if (++count < limit_) continue;
        // The read is full: a line end right here still belongs to this line,
        // so a line of exactly `limit_` characters is one line, not two.
        int next = Get();
        if (next == '\r') {
            int after = Get();
            if (after != '\n') {
                // `after` goes back first so that `next` comes out first; this is the case that
                // needs both places in back_.
                Unget(after);
                Unget(next);
            }
        } else if (next != '\n') {
            Unget(next);
        }
        break;
    }
    // A last line without a line end is still returned; the call after it gives false.
    if (!any) return false;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lineNumber_++;
    return true;
}

WordSplit SplitFirstWord(std::string_view text) {
    size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return {text, {}};
    size_t rest = text.find_first_not_of(' ', blank);
    if (rest == std::string_view::npos) return {text.substr(0, blank), {}};
    return {text.substr(0, blank), text.substr(rest)};
}

void configwarn(const char *message, long line, const std::string &file) {
    std::fprintf(stderr, "Warning: %s in line %ld of %s\n\n", message, line, file.c_str());
}

}  // namespace qv
