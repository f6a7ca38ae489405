// child_run.h - runs a program as a child process for the benchmark and
// measures it: wall-clock time from start to exit, exit status, and the
// child's own peak resident memory (ru_maxrss of its rusage).
//
// Linux carries the resident size of the process that forks into the
// child's ru_maxrss (the memory the child had before its exec counts), and
// the benchmark holds whole messages of up to 50 MB while it generates.  So
// the child is started from a fresh, small copy of the benchmark program
// ("measure mode"), which starts the program, waits for it and hands the
// figures back on a pipe.

#pragma once

#include <string>
#include <vector>

namespace qv::bench {

struct ChildRun {
    bool started = false;
    int exitCode = -1;      // -1: did not exit normally
    double seconds = 0;     // wall clock
    double cpuSeconds = 0;  // user and system time of the child
    long peakRssKb = 0;
};

// Runs `argv` (argv[0] is the program path, looked up in PATH when it holds
// no "/") with standard output and error going to `outputPath`, through
// the benchmark program `self` in measure mode.
ChildRun RunChild(const std::string &self, const std::vector<std::string> &argv,
                  const std::string &outputPath);

// This benchmark program's own path (for RunChild's `self`).
std::string BenchProgramPath(const char *argv0);

// Runs `sync` on every file and folder under the folders `dirs` (the
// folders themselves included): each is synced on its own, as a program
// pays that makes its output durable file by file.  The floor beside which
// such a program is fairly measured is a copy followed by this.
ChildRun SyncTree(const std::string &self, const std::vector<std::string> &dirs,
                  const std::string &outputPath);

// The first argument that selects measure mode, and measure mode itself:
// argv = self, kMeasureMode, outputPath, program, arguments...  Prints
// "exit seconds peakKb cpuSeconds" on standard output; returns the process status.
inline constexpr const char *kMeasureMode = "--measure-child";
int MeasureChildMain(int argc, char **argv);

}  // namespace qv::bench
