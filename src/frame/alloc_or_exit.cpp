// alloc_or_exit.cpp - start-up allocation that ends the run when it fails.

#include "frame/alloc_or_exit.h"

#include <cstdio>
#include <cstdlib>

namespace qv {

void *AllocOrExit(size_t size) {
    void *block = std::calloc(1, size == 0 ? 1 : size);
    if (block == nullptr) {
        std::fflush(stdout);
        std::fputs("Error: not enough memory\n", stderr);
        std::exit(255);
    }
    return block;
}

}  // namespace qv
