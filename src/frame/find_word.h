// find_word.h - whole-word search without regard to case, as used for the
// direction word of CharSetMap lines and for charset names in headers.

#pragma once

#include <cstddef>
#include <string_view>

namespace qv {

// Position of the first occurrence of `word` in `text`, case ignored, whose
// neighbours (the character before it, if any, and the one after it, if
// any) are neither an ASCII letter, an ASCII digit nor ".".  npos when there
// is none, or when `word` is empty or longer than `text`.
size_t FindWord(std::string_view word, std::string_view text);

}  // namespace qv
