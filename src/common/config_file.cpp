// config_file.cpp - regular files only, and the include chain.

#include "common/config_file.h"

#include <sys/stat.h>

#include <algorithm>

namespace qv {

// Opens configuration files and recognises one that is still being read by device and inode. The
// identity OpenConfigFile hands out is what a reader enters into the IncludeChain, where IsOpen
// looks for it.
std::FILE *OpenConfigFile(const std::string &path, FileId &id) {
    std::FILE *file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return nullptr;
    struct stat st;
    // Testing the open descriptor checks the very file that will be read, even if its name is
    // replaced meanwhile.
    if (::fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    id = FileId{st.st_dev, st.st_ino};
    return file;
}

bool IncludeChain::IsOpen(const std::string &path) const {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    return std::find(open_.begin(), open_.end(), FileId{st.st_dev, st.st_ino}) != open_.end();
}

}  // namespace qv
