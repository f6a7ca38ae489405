// bench_options.h - the command line the gateway's benchmarks share: a
// count (messages or members), "--runs N", "--quorvale PATH" and "--keep",
// beside options of the benchmark's own; and where the measured program and
// this one are.  Nothing here prints.

#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qv::bench {

struct BenchOptions {
    long count = 0;        // the number given on the command line
    int runs = 3;          // timed rounds
    std::string quorvale;  // the program measured
    std::string self;      // this program, for measure mode
    bool keep = false;     // leave the temporary folder for a look
};

// A benchmark's own option: given the option word and the word after it
// (nullptr when there is none), it takes them and returns how many words it
// used (1 or 2), or 0 when the option is not its own or lacks its value.
using OwnOption = std::function<int(std::string_view option, const char *value)>;

// Reads argv[1...] into `options` (`own` gets every other option); false on
// an unknown option or a count or round number below 1.  Then fills `self`
// and, when no --quorvale was given, `quorvale` as the program beside this.
bool ParseBenchOptions(int argc, char **argv, BenchOptions &options, const OwnOption &own);

}  // namespace qv::bench
