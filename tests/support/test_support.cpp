// test_support.cpp - temporary folders, file helpers and program runner.

#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qvtest {

// Gives the tests a temporary folder, whole-file reading and writing, SOUP record building and
// control of child processes. The folder name comes from mkdtemp, which fills in the X characters
// in place; a failure throws, so a constructed TempDir has a folder. RunProgram forks, then feeds
// the input and drains both outputs in one poll loop until the outputs close or time runs out, and
// finally reaps the child. StopServerProcess is for children that keep running beside the test.
TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvtest.XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl + "/";
}

// The error code overload keeps a failed removal from throwing out of the destructor.
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty string, just like an empty file; FileExists can tell
// a missing one apart.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool FileExists(const std::string &path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::string SoupBinaryRecords(const std::vector<std::string> &messages) {
    std::string out;
    for (const auto &m : messages) {
        // A message of 258 bytes gets the prefix 0, 0, 1, 2.
        auto n = static_cast<uint32_t>(m.size());
        out += {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                static_cast<char>(n)};
        out += m;
    }
    return out;
}

// exitCode stays -1 when a pipe or the fork fails or a signal ends the child; 127 also stands for
// a failed chdir or execv.
RunResult RunProgram(const std::string &program, const std::vector<std::string> &args,
                     const std::string &cwd, const std::vector<std::string> &env,
                     const std::string &input, int timeoutSeconds) {
    RunResult result;
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;
    pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // The child must drop its copy of the input's write end, or its standard input would never
        // reach the end.
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            close(fd);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        for (const auto &e : env) {
            auto eq = e.find('=');
            if (eq == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        // execv does not search PATH, so `program` has to be a path; it returns only on failure.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The outputs report their end only once every write end is closed, including the parent's
    // copies.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    // Feed standard input without blocking on a full pipe.
    size_t written = 0;
    if (input.empty()) {
        close(inPipe[1]);
        inPipe[1] = -1;
    } else {
        // A blocking write of a large input could hang while the child itself waits for its full
        // output pipe to be read.
        fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inPipe[1], POLLOUT, 0}};
        int n = inPipe[1] >= 0 ? 3 : 2;
        // poll ignores negative descriptors, so a closed output keeps its slot without being
        // watched.
        if (!outOpen) fds[0].fd = -1;
        if (!errOpen) fds[1].fd = -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The output read so far is kept.
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        // After an interruption the time left is worked out again from the fixed deadline, so
        // signals do not lengthen the wait.
        if (poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        char buf[65536];
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                ssize_t got = read(fds[i].fd, buf, sizeof buf);
                if (got <= 0) {
                    (i == 0 ? outOpen : errOpen) = false;
                } else {
                    (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(got));
                }
            }
        }
        if (n == 3 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // A write may take only part: if 65536 of 100000 bytes go through, the next round
            // starts at 65536. Closing the pipe at the end tells the child that its input is
            // complete.
            ssize_t put = write(inPipe[1], input.data() + written, input.size() - written);
            if (put > 0) written += static_cast<size_t>(put);
            if (put < 0 || written == input.size()) {
                close(inPipe[1]);
                inPipe[1] = -1;
            }
        }
    }
    if (inPipe[1] >= 0) close(inPipe[1]);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

void StopServerProcess(int pid, int graceMs) {
    // kill treats 0 and negative numbers as process groups or as every process, so an unset pid
    // must not get that far.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    // With graceMs 100 the child is checked at about 0, 25, 50 and 75 ms, and killed after the
    // last sleep.
    for (int waited = 0; waited < graceMs; waited += 25) {
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        usleep(25 * 1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

}  // namespace qvtest
