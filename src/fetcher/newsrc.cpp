// newsrc.cpp - lines of the newsgroup list file.

#include "fetcher/newsrc.h"

#include <cstdio>

namespace qv {

NewsrcLine ParseNewsrcLine(std::string_view line) {
    NewsrcLine out;
    size_t colon = line.rfind(':');
    if (colon == std::string_view::npos) {
        out.name = std::string(line);
        return out;
    }
    out.name = std::string(line.substr(0, colon));
    std::string range(line.substr(colon + 1));
    // "%ld-%ld" after white space; a number that is not there stays 0.
    long first = 0, last = 0;
    int read = std::sscanf(range.c_str(), "%ld-%ld", &first, &last);
    if (read >= 1) out.firstold = first;
    if (read >= 2) out.lastold = last;
    return out;
}

std::string FormatNewsrcLine(const NewsrcLine &line) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, ": %ld-%ld\n", line.firstold, line.lastold);
    return line.name + numbers;
}

}  // namespace qv
