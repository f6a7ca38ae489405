// config_search.cpp - the configuration file a run reads.

#include "common/config_search.h"

#include "common/build_config.h"
#include "common/config_values.h"
#include "common/files.h"
#include "common/text.h"

namespace qv {

// Chooses the configuration file by testing which candidates exist. When neither exists, the path
// beside the program is returned, so the caller's failed open names that one.
std::string FindConfigFile(std::string_view name, bool given, std::string_view programDir,
                           std::string_view systemFile, size_t limit) {
    std::string beside = PathInProgramDir(name, programDir, limit);
    // A file named by the user is returned untested, so a mistyped name never falls back to the
    // installed file.
    if (given || systemFile.empty() || exist(beside)) return beside;
    std::string installed = CopyCut(systemFile, limit);
    return exist(installed) ? installed : beside;
}

std::string SystemConfigFile(std::string_view program, std::string_view fileName) {
    std::string path = kSystemConfigDir;
    // The separator is added only where the build-time folder lacks one.
    if (path.empty() || path.back() != '/') path += '/';
    path += program;
    path += '/';
    path += fileName;
    return path;
}

}  // namespace qv
