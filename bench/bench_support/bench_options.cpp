// bench_options.cpp - the benchmarks' shared command line.

#include "bench_support/bench_options.h"

#include <cstdlib>
#include <filesystem>

#include "bench_support/child_run.h"

namespace qv::bench {

// Walks once over the arguments, then works out the paths of this program and of the measured one.
bool ParseBenchOptions(int argc, char **argv, BenchOptions &options, const OwnOption &own) {
    for (int i = 1; i < argc; i++) {
        std::string_view a = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--runs" && value) {
            options.runs = std::atoi(argv[++i]);
        } else if (a == "--quorvale" && value) {
            options.quorvale = argv[++i];
        } else if (a == "--keep") {
            options.keep = true;
        } else if (!a.empty() && a[0] >= '0' && a[0] <= '9') {
            options.count = std::atol(argv[i]);
        } else if (int used = own ? own(a, value) : 0; used > 0) {
            // The loop itself steps over one word, so an option that used two adds only one here.
            i += used - 1;
        } else {
            return false;
        }
    }
    // atoi and atol give 0 for a word that is no number, so "--runs abc" ends here. A benchmark
    // with a default count must set it before the call.
    if (options.count <= 0 || options.runs <= 0) return false;
    options.self = BenchProgramPath(argv[0]);
    if (options.quorvale.empty())
        options.quorvale =
            (std::filesystem::path(options.self).parent_path() / "quorvale").string();
    return true;
}

}  // namespace qv::bench
