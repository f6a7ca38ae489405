// temp_names.h - the temporary names under which the import writes into
// InboundDir and DecodeDir: "%08X.QVT" for a packet and "%08X.QVD" for a
// decoded file, renamed to their final names only when complete, so that
// a tosser never reads half a file.  A run that was killed leaves them
// behind; the next run removes them at its start (under the SOUP lock, so
// no other import is writing them).  A stranger's attachment is never
// given such a name, so the removal can only meet the import's own files.
// Nothing here prints.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

inline constexpr const char *kPacketTempSuffix = ".QVT";
inline constexpr const char *kDecodedTempSuffix = ".QVD";

// True for "%08X.QVT" and "%08X.QVD", without regard to case.
bool IsImportTempName(std::string_view name);

// "<dir><number as %08X><suffix>".
std::string NumberedTempPath(std::string_view dir, uint32_t number, const char *suffix);

// Removes every file of `dir` with such a name; the number removed.
long RemoveImportTempFiles(const std::string &dir);

}  // namespace qv
