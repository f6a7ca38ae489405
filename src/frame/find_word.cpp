// find_word.cpp - whole-word search.

#include "frame/find_word.h"

#include "common/text.h"

namespace qv {

namespace {
// The "." counts as part of a word, but "-" does not, so "Export" is found in "x-Export" and not
// in "x.Export".
bool IsWordChar(char c) { return IsAsciiAlnum(c) || c == '.'; }
}  // namespace

size_t FindWord(std::string_view word, std::string_view text) {
    if (word.empty() || word.size() > text.size()) return std::string_view::npos;
    // A match with a bad neighbour does not end the search; a later occurrence can still qualify.
    for (size_t i = 0; i + word.size() <= text.size(); i++) {
        if (!EqualsNoCase(text.substr(i, word.size()), word)) continue;
        if (i > 0 && IsWordChar(text[i - 1])) continue;
        size_t end = i + word.size();
        if (end < text.size() && IsWordChar(text[end])) continue;
        return i;
    }
    return std::string_view::npos;
}

}  // namespace qv
