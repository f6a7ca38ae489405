// newsrc.h - the newsgroup list file: one group per line, "name: first-last"
// with the range of article numbers already seen.  A line without ":" or
// without a range has seen nothing yet.  Every line is written back as
// "%s: %ld-%ld\n".

#pragma once

#include <string>
#include <string_view>

namespace qv {

struct NewsrcLine {
    std::string name;   // up to the last ":" (the whole line without one)
    long firstold = 0;  // carried through unchanged
    long lastold = 0;   // last article seen
};

// Reads one line (line end excluded).
NewsrcLine ParseNewsrcLine(std::string_view line);

// "%s: %ld-%ld\n".
std::string FormatNewsrcLine(const NewsrcLine &line);

}  // namespace qv
