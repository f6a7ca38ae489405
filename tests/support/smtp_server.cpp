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

constexpr const char *kPython = "/usr/bin/python3";

}  // namespace

SmtpServer::SmtpServer() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvsmtp.XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
        error_ = "mkdtemp failed";
        return;
    }
    dir_ = tmpl + "/";
    std::string script = SourceDir() + "/tests/support/smtp_sink.py";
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
        std::string port = std::to_string(port_);
        std::string store = dir_ + "mail";
        execl(kPython, kPython, script.c_str(), store.c_str(), port.c_str(),
              static_cast<char *>(nullptr));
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
    std::sort(envs.begin(), envs.end());
    std::vector<StoredMail> mails;
    for (const std::string &env : envs) {
        StoredMail m;
        std::istringstream in(ReadFile(env));
        std::getline(in, m.from);
        std::string rcpt;
        while (std::getline(in, rcpt)) m.to.push_back(rcpt);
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
