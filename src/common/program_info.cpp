// program_info.cpp - "--help", "--version" and the version line.

#include "common/program_info.h"

#include <cstdio>
#include <string_view>

#include "common/build_config.h"

namespace qv {

// Scans the arguments for an information request and prints the version line. Only whole,
// case-sensitive matches count, and the first one wins, so "--version --help" gives Version.
InfoRequest FindInfoRequest(int argc, const char *const *argv) {
    for (int i = 1; i < argc; i++) {
        std::string_view arg = argv[i];
        if (arg == "--help") return InfoRequest::Help;
        if (arg == "--version") return InfoRequest::Version;
    }
    return InfoRequest::None;
}

void PrintVersion(const char *program, const std::string &product) {
    std::printf("%s %s (%s)\n", program, kReleaseVersion, product.c_str());
}

}  // namespace qv
