// bench_common.h - what the fetcher's benchmarks share: wall-clock timing,
// the raw loopback copy of a transfer's bytes (the ceiling any client can
// reach), and the table of times and ratios they print.

#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qvbench {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since);

// Sends `bytes` through a loopback TCP connection and reads them back;
// seconds, or -1 when the copy failed.
double RawLoopbackCopy(const std::string &bytes);

// A text on the wire: CR LF line ends, dot-stuffed (no end mark).
void AppendWire(std::string &out, const std::string &text);

struct Result {
    std::string name;
    double seconds;  // < 0: not run
    std::string note;
};

// Prints one line per result with its time and its ratio to the first
// result (the raw copy), then "kerlo is N times as fast as X" for the
// results named in `peers`.
void PrintResults(const char *bench, const std::vector<Result> &results,
                  const std::vector<std::string> &peers);

// User and system seconds of the child processes waited for so far; the
// difference over a run is the CPU time of the programs it ran.
double ChildCpuSeconds();

// Times of several rounds of one client: fastest, median, and the least
// CPU time of a round.
struct Rounds {
    std::vector<double> wall;
    std::vector<double> cpu;
    void Add(double seconds, double cpuSeconds);
    double Fastest() const;  // -1 when a round failed
    double Median() const;
    double LeastCpu() const;
};

bool Installed(const char *path);

// False when QV_BENCH_PEERS=0 asks for a quick run without the slow peer
// clients.
bool PeersWanted();

}  // namespace qvbench
