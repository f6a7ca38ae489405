// test_support.h - fixtures shared by the tests: a private temporary
// folder, small file helpers, and running a built program with its output
// captured.

#pragma once

#include <string>
#include <vector>

namespace qvtest {

// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes away.  path() ends in "/".
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // path() + name
    std::string operator/(const std::string &name) const { return path_ + name; }

private:
    std::string path_;
};

void WriteFile(const std::string &path, const std::string &bytes);
std::string ReadFile(const std::string &path);
bool FileExists(const std::string &path);

// A SOUP message file of "b"/"B" records: each message behind its 4-byte
// length, most significant byte first.
std::string SoupBinaryRecords(const std::vector<std::string> &messages);

struct RunResult {
    int exitCode = -1;  // -1: did not exit normally
    std::string out;    // standard output
    std::string err;    // standard error
};

// Runs `program` with `args` in folder `cwd` (empty: current), with the
// extra environment `env` ("NAME=value"; "NAME" alone removes NAME), and
// optional standard input.  Waits at most `timeoutSeconds`.
RunResult RunProgram(const std::string &program, const std::vector<std::string> &args,
                     const std::string &cwd = "", const std::vector<std::string> &env = {},
                     const std::string &input = "", int timeoutSeconds = 120);

// Stops a server the test started: SIGTERM, then SIGKILL if it has not
// exited within `graceMs` milliseconds; always reaps it.  No-op for pid <= 0.
void StopServerProcess(int pid, int graceMs);

// Paths of the built programs and of the source tree.
inline std::string QuorvalePath() { return QV_QUORVALE; }
inline std::string KerloPath() { return QV_KERLO; }
inline std::string SourceDir() { return QV_SOURCE_DIR; }

}  // namespace qvtest
