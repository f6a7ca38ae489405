// alloc_or_exit.h - the allocation used for working storage made once at
// the start of a run: when memory is exhausted it prints "Error: not
// enough memory" to standard error and ends the program with exit code 255.

#pragma once

#include <cstddef>

namespace qv {

// A zero-filled block of `size` bytes, freed with std::free.  Does not
// return when memory is exhausted.
void *AllocOrExit(size_t size);

}  // namespace qv
