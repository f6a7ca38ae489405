// soup_create.h - creating the fetcher's numbered SOUP files.  A new file
// is made with O_CREAT|O_EXCL|O_NOFOLLOW under the first free number, so it
// is never opened through an existing name or a planted link, and a name
// that another program took a moment ago is passed over, never reused.
// Nothing here prints.

#pragma once

#include <string>
#include <string_view>

#include "common/unique_fd.h"

namespace qv {

// Creates "%08lX.<ext>" in the directory part of `path` (as genfname names
// it) under the first number whose name is free, opened for writing.  The
// number is returned and the name goes to `out`; -1 with errno set when no
// file could be created.
long CreateNumberedFile(std::string_view path, std::string_view ext, std::string &out,
                        UniqueFd &fd);

}  // namespace qv
