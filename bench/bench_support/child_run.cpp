// child_run.cpp - a timed child process for the benchmark, started through
// a fresh copy of the benchmark program so its peak memory is its own.

#include "bench_support/child_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>

// Runs and times a program through two processes. RunChild starts the benchmark program again in
// measure mode; there MeasureChildMain starts the real program, waits for it and prints one line
// of figures. That line returns through a pipe on the copy's standard output, while the program's
// own output goes to a file, so the two don't mix. The printf format in MeasureChildMain and the
// sscanf format in RunChild have to agree field by field.
extern char **environ;

namespace qv::bench {

namespace {

// Starts `args` with `actions`; waits for it.  False when it cannot start.
bool SpawnAndWait(char *const *args, const posix_spawn_file_actions_t *actions, int &status,
                  struct rusage &usage) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], actions, nullptr, args, environ) != 0) return false;
    // wait4 reports the usage of this one child; a signal may interrupt the wait, which is then
    // simply repeated.
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace

std::string BenchProgramPath(const char *argv0) {
    std::error_code ec;
    // The link gives the full path even when the program was found through PATH and argv[0] is a
    // bare name.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(argv0) : self.string();
}

int MeasureChildMain(int argc, char **argv) {
    if (argc < 4) return 2;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child: output is opened as descriptor 1 first, then 2
    // is made a copy of it. The other way round, errors would go to the old standard output.
    posix_spawn_file_actions_addopen(&actions, 1, argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    auto start = std::chrono::steady_clock::now();
    int status = 0;
    struct rusage usage {};
    bool ran = SpawnAndWait(argv + 3, &actions, status, usage);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!ran) return 1;
    auto cpu = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    std::printf("%d %.6f %ld %.6f\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds,
                usage.ru_maxrss, cpu(usage.ru_utime) + cpu(usage.ru_stime));
    return 0;
}

ChildRun RunChild(const std::string &self, const std::vector<std::string> &argv,
                  const std::string &outputPath) {
    ChildRun result;
    std::vector<std::string> all = {self, kMeasureMode, outputPath};
    all.insert(all.end(), argv.begin(), argv.end());
    std::vector<char *> args;
    // These pointers lead into the strings of `all`, which must not change until the spawn is
    // done.
    for (const auto &a : all) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Without closing this end here, the read loop would never see the end of the pipe, since the
    // parent itself would still hold it open.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return result;
    }
    char buf[128];
    size_t used = 0;
    ssize_t n;
    // Reads to the end of the pipe, as the line may arrive in pieces, and leaves one byte for the
    // closing zero that sscanf needs.
    while (used + 1 < sizeof buf &&
           ((n = read(pipeFds[0], buf + used, sizeof buf - 1 - used)) > 0 ||
            (n < 0 && errno == EINTR)))
        if (n > 0) used += static_cast<size_t>(n);
    buf[used] = '\0';
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    int exitCode = -1;
    // The status tested here is that of the measuring copy, not of the program. A program that
    // exits with 3 still gives started = true, with exitCode 3 taken from the line.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        std::sscanf(buf, "%d %lf %ld %lf", &exitCode, &result.seconds, &result.peakRssKb,
                    &result.cpuSeconds) == 4) {
        result.started = true;
        result.exitCode = exitCode;
    }
    return result;
}

ChildRun SyncTree(const std::string &self, const std::vector<std::string> &dirs,
                  const std::string &outputPath) {
    std::vector<std::string> argv = {"sync"};
    std::error_code ec;
    for (const std::string &dir : dirs) {
        // The iterator yields only what lies below the folder, so the folder itself is added by
        // hand.
        argv.push_back(dir);
        for (const auto &e : std::filesystem::recursive_directory_iterator(dir, ec))
            argv.push_back(e.path().string());
    }
    return RunChild(self, argv, outputPath);
}

}  // namespace qv::bench
