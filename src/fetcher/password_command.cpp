// password_command.cpp - running a password command without a shell.
//
// Prints (through the caller's log) "! POP3 password command <reason>":
// "cannot be split into words", "cannot be run: <system reason>", "exited
// with status N", "was killed by signal N", "did not finish within N
// seconds", "printed no password".

#include "fetcher/password_command.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/unique_fd.h"
#include "fetcher/fetcher_limits.h"

#if __has_include(<linux/close_range.h>)
#include <linux/close_range.h>
#endif

namespace qv {
namespace {

// Gets a secret from an operator's command: the line is split into words, a child process runs
// them, and the parent reads its output from a pipe against a deadline. A second pipe tells an
// exec that failed from a command that ran and failed. Success replaces the caller's secret with
// the first output line; failure gives a reason phrase that completes a log line.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// In the child: every descriptor above standard error closes on exec, so
// the command inherits no socket, lock or log of kerlo's.
void CloseInheritedOnExec() {
#ifdef CLOSE_RANGE_CLOEXEC
    // A kernel without this call or flag makes it fail; the loop below then marks the descriptors
    // one by one.
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
    long max = sysconf(_SC_OPEN_MAX);
    // sysconf gives -1 when no limit is fixed; the cap also bounds the loop when the limit is
    // huge.
    if (max < 0 || max > 65536) max = 65536;
    for (int fd = 3; fd < max; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

std::string StatusText(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
    return "ended abnormally";
}

}  // namespace

// A quoted part joins the text around it: x"a b"y is the single word xa by, and "" alone is an
// empty word. A backslash is an ordinary character. On false, words may hold the part already
// split.
bool splitcommandwords(std::string_view command, std::vector<std::string> &words) {
    words.clear();
    size_t i = 0;
    while (i < command.size()) {
        while (i < command.size() && IsBlank(command[i])) ++i;
        if (i >= command.size()) break;
        std::string word;
        while (i < command.size() && !IsBlank(command[i])) {
            char c = command[i];
            if (c == '"' || c == '\'') {
                size_t close = command.find(c, i + 1);
                if (close == std::string_view::npos) return false;
                word.append(command.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                word.push_back(c);
                ++i;
            }
        }
        if (words.size() >= kMaxPassCommandWords) return false;
        words.push_back(word);
    }
    return !words.empty();
}

bool runpasswordcommand(const std::string &command, int seconds, std::string &secret,
                        std::string &error) {
    std::vector<std::string> words;
    if (!splitcommandwords(command, words)) {
        error = "cannot be split into words";
        return false;
    }
    // The pointers lead into the strings of words, which must stay unchanged until the exec;
    // execvp needs the closing null.
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2], report[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        error = std::string("cannot be run: ") + std::strerror(errno);
        return false;
    }
    UniqueFd outRead(out[0]), outWrite(out[1]);
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = std::string("cannot be run: ") + std::strerror(errno);
        return false;
    }
    UniqueFd reportRead(report[0]), reportWrite(report[1]);
    int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    UniqueFd nullIn(devnull);
    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot be run: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        if (devnull >= 0) dup2(devnull, 0);
        // The copy made by dup2 is not close-on-exec, so descriptor 1 survives the exec while the
        // pipe's own descriptors close.
        dup2(out[1], 1);
        CloseInheritedOnExec();
        ::signal(SIGPIPE, SIG_DFL);
        execvp(argv[0], argv.data());
        int err = errno;
        ssize_t ignored = ::write(report[1], &err, sizeof err);
        (void)ignored;
        // _exit skips exit handlers and stdio buffers inherited from the parent, whose pending
        // output would otherwise be written twice.
        _exit(127);
    }
    // As long as the parent held the write ends, neither pipe could reach end of file, and the
    // read below would hang after a successful exec.
    outWrite.reset();
    reportWrite.reset();
    nullIn.reset();
    // The report pipe closes at a successful exec; an errno means none.
    int execErr = 0;
    ssize_t got;
    do {
        got = ::read(reportRead.get(), &execErr, sizeof execErr);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof execErr)) {
        int status = 0;
        waitpid(pid, &status, 0);
        error = std::string("cannot be run: ") + std::strerror(execErr);
        return false;
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    std::string output;
    // With room for the whole cap reserved, append never reallocates and so leaves no unwiped copy
    // of the secret in freed memory.
    output.reserve(kMaxPassCommandOutput);
    bool outOpen = true, reaped = false;
    int status = 0;
    char buf[4096];
    auto lineComplete = [&output] { return output.find('\n') != std::string::npos; };
    // Done when the command has ended and its first line is read (a helper
    // it left running may hold the output open).
    while (!(reaped && (!outOpen || lineComplete()))) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        // Short waits let the waitpid below notice an exit even when no output arrives.
        int wait = left.count() < 50 ? static_cast<int>(left.count()) : 50;
        if (outOpen) {
            pollfd pfd{outRead.get(), POLLIN, 0};
            if (::poll(&pfd, 1, wait) > 0) {
                ssize_t n = ::read(outRead.get(), buf, sizeof buf);
                if (n > 0) {
                    // Bytes past the cap are read but dropped, so a command that prints a lot does
                    // not block on a full pipe.
                    size_t keep = kMaxPassCommandOutput - output.size();
                    output.append(buf, static_cast<size_t>(n) < keep ? static_cast<size_t>(n) : keep);
                } else if (n == 0 || errno != EINTR) {
                    outOpen = false;
                }
            }
        } else {
            ::poll(nullptr, 0, wait);
        }
        if (!reaped && waitpid(pid, &status, WNOHANG) == pid) reaped = true;
    }
    OPENSSL_cleanse(buf, sizeof buf);
    // Only a command still running at the deadline fails here; one that has ended is judged by its
    // status and by what was read.
    if (!reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        wipesecret(output);
        error = "did not finish within " + std::to_string(seconds) + " seconds";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        wipesecret(output);
        error = StatusText(status);
        return false;
    }
    // Output "abc\r\n" gives end 3; without a line end all of it counts; a leading line end gives
    // 0, which is a failure.
    size_t end = output.find_first_of("\r\n");
    if (end == std::string::npos) end = output.size();
    if (end == 0) {
        wipesecret(output);
        error = "printed no password";
        return false;
    }
    // The caller's old value is wiped first, since assign may move to a new buffer. On failure it
    // is left untouched.
    wipesecret(secret);
    secret.assign(output, 0, end);
    wipesecret(output);
    return true;
}

// A command takes precedence over the configured password, which is not a fallback when the
// command fails.
bool serverpassword(KerloLog &log, const char *protocol, const std::string &command,
                    const std::string &configured, std::string &password) {
    if (command.empty()) {
        password = configured;
        return true;
    }
    std::string error;
    if (runpasswordcommand(command, kPassCommandSeconds, password, error)) return true;
    logprintf(log, "! %s password command %s\n", protocol, error.c_str());
    return false;
}

// clear() alone would leave the bytes in memory; OPENSSL_cleanse is a write the compiler does not
// remove.
void wipesecret(std::string &secret) {
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

}  // namespace qv
