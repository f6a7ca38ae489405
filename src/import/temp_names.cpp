// temp_names.cpp - the import's temporary names and their removal.

#include "import/temp_names.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "common/text.h"

namespace qv {

bool IsImportTempName(std::string_view name) {
    // The size check comes first because name[8] and the digit loop read positions that a shorter
    // name lacks; 12 is eight digits plus a four-character suffix.
    if (name.size() != 12 || name[8] != '.') return false;
    for (size_t i = 0; i < 8; i++)
        if (!IsAsciiHexDigit(name[i])) return false;
    std::string_view ext = name.substr(8);
    return EqualsNoCase(ext, kPacketTempSuffix) || EqualsNoCase(ext, kDecodedTempSuffix);
}

std::string NumberedTempPath(std::string_view dir, uint32_t number, const char *suffix) {
    char name[16];
    // Number 42 with ".QVT" gives "0000002A.QVT".
    std::snprintf(name, sizeof name, "%08X%s", number, suffix);
    return std::string(dir) + name;
}

long RemoveImportTempFiles(const std::string &dir) {
    DIR *d = ::opendir(dir.c_str());
    // A directory that cannot be opened counts as nothing removed.
    if (d == nullptr) return 0;
    long removed = 0;
    while (const dirent *e = ::readdir(d)) {
        if (!IsImportTempName(e->d_name)) continue;
        // The path is joined without a separator, so `dir` must end in one.
        if (::unlink((dir + e->d_name).c_str()) == 0) removed++;
    }
    ::closedir(d);
    return removed;
}

}  // namespace qv
