// smtp_server.cpp - start and stop of the private aiosmtpd.

#include "support/smtp_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/dovecot_server.h"
#include "support/test_support.h"

namespace qvtest {
namespace {

// Runs the Python mail sink as a child process on a free loopback port and reads back what it
// stored. The constructor turns the options into command line arguments, forks and waits for the
// port. The two sides share only the "mail" folder, where a message is a pair of files, .env and
// .msg, which Mails reads and Clear deletes. The destructor ends the child before removing the
// folder.
constexpr const char *kPython = "/usr/bin/python3";

}  // namespace

SmtpServer::SmtpServer(const SmtpServerOptions &options) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvsmtp.XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
        error_ = "mkdtemp failed";
        return;
    }
    dir_ = tmpl + "/";
    std::string script = SourceDir() + "/tests/support/smtp_sink.py";
    // A trial import tells a missing package apart from a server that fails to start.
    if (RunProgram(kPython, {"-c", "import aiosmtpd"}).exitCode != 0) {
        error_ = "aiosmtpd is not installed (Debian package python3-aiosmtpd; run make deps)";
        return;
    }
    port_ = FreeLoopbackPort();
    pid_ = fork();
    if (pid_ < 0) return;
    if (pid_ == 0) {
        freopen("/dev/null", "r", stdin);
        freopen((dir_ + "sink.out").c_str(), "w", stdout);
        freopen((dir_ + "sink.out").c_str(), "a", stderr);
        std::vector<std::string> args = {kPython, script, dir_ + "mail", std::to_string(port_)};
        // Options that depend on another are passed only with it: implicit TLS needs a
        // certificate; mechanisms and token need a user.
        if (!options.certFile.empty()) {
            args.insert(args.end(), {"--tls", options.certFile, options.keyFile});
            if (options.implicitTls) args.push_back("--implicit");
        }
        if (!options.user.empty()) {
            args.insert(args.end(), {"--auth", options.user + ":" + options.password});
            if (options.loginWithoutTls) args.push_back("--auth-plain-ok");
            if (!options.mechanisms.empty()) args.insert(args.end(), {"--mechs", options.mechanisms});
            if (!options.token.empty()) args.insert(args.end(), {"--token", options.token});
        }
        if (options.refusals) args.push_back("--refusals");
        // execv wants a null-terminated array of writable pointers. They point into `args`, so it
        // must not change after this.
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(kPython, argv.data());
        _exit(127);
    }
    std::filesystem::create_directory(dir_ + "mail");
    if (!WaitForPort(port_, 15000))
        error_ = "aiosmtpd did not listen on port " + std::to_string(port_) + ": " +
                 ReadFile(dir_ + "sink.out");
}

SmtpServer::~SmtpServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        bool gone = false;
        // Waits up to 200 times 25 ms, about five seconds, before the hard kill.
        for (int i = 0; i < 200 && !gone; ++i) {
            gone = waitpid(pid_, &status, WNOHANG) == pid_;
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (!gone) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

std::vector<StoredMail> SmtpServer::Mails() const {
    std::vector<std::string> envs;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir_ + "mail", ec))
        if (e.path().extension() == ".env") envs.push_back(e.path().string());
    // A directory is listed in no fixed order; sorting by name makes the result repeatable.
    std::sort(envs.begin(), envs.end());
    std::vector<StoredMail> mails;
    for (const std::string &env : envs) {
        StoredMail m;
        std::istringstream in(ReadFile(env));
        // The first line is the sender, each further line one recipient.
        std::getline(in, m.from);
        std::string rcpt;
        while (std::getline(in, rcpt)) m.to.push_back(rcpt);
        // Cuts the four characters of ".env" to find the partner: "x.env" leads to "x.msg".
        m.data = ReadFile(env.substr(0, env.size() - 4) + ".msg");
        mails.push_back(m);
    }
    return mails;
}

void SmtpServer::Clear() {
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir_ + "mail", ec))
        std::filesystem::remove(e.path(), ec);
}

}  // namespace qvtest
