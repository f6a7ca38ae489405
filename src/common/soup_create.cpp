// soup_create.cpp - exclusive creation of numbered SOUP files.

#include "common/soup_create.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>

#include "common/soup_index.h"

namespace qv {

long CreateNumberedFile(std::string_view path, std::string_view ext, std::string &out,
                        UniqueFd &fd) {
    std::string first;
    long start = genfname(path, ext, first);
    if (start < 0) return -1;
    std::string dir = first.substr(0, first.size() - ext.size() - 9);  // "%08lX." and ext
    for (unsigned long number = static_cast<unsigned long>(start); number <= 0xFFFFFFFFul;
         ++number) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08lX.", number);
        std::string name = dir + digits;
        name.append(ext);
        int f = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (f >= 0) {
            fd.reset(f);
            out = name;
            return static_cast<long>(number);
        }
        // A name that exists (a file made meanwhile, a link, even a dangling
        // one) is passed over; any other failure ends the search.
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace qv
