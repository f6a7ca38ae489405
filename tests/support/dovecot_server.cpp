// dovecot_server.cpp - start and stop of a private Dovecot POP3 server.

#include "support/dovecot_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/test_support.h"

namespace qvtest {
namespace {

constexpr const char *kDovecot = "/usr/sbin/dovecot";

// The regular files of a maildir folder ("new" or "cur").
std::vector<std::string> MailFiles(const std::string &dir) {
    std::vector<std::string> files;
    // Takes the error, so a folder that can't be opened counts as empty.
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_regular_file()) files.push_back(e.path().string());
    return files;
}

}  // namespace

// Binds to port 0, which lets the kernel choose a free port, and reads the choice back with
// getsockname. The socket is closed before returning so that the server can bind the same number.
// Returns -1 on failure.
int FreeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    ::close(fd);
    return ntohs(a.sin_port);
}

// Tries to connect until something accepts. The timeout counts only the pauses between tries:
// 15000 allows 300 tries, 50 ms apart, and 0 makes no try at all.
bool WaitForPort(int port, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        // Each try takes a new socket, as one whose connect failed can't portably be used again.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        ::close(fd);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

DovecotServer::DovecotServer(const std::string &password, const DovecotOptions &options)
    : password_(password), options_(options) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvdovecot.XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer.
    if (mkdtemp(tmpl.data()) == nullptr) {
        error_ = "mkdtemp failed";
        return;
    }
    dir_ = tmpl + "/";
    // The general message serves a failed fork, which leaves no text of its own. The more exact
    // errors set in Start are kept.
    if (!Start() && pid_ < 0 && error_.empty()) error_ = "dovecot did not start";
}

// Prepares folders, users file and configuration before the fork, because the new process reads
// them as it starts. Returns true only after each configured port has accepted a connection.
bool DovecotServer::Start() {
    if (access(kDovecot, X_OK) != 0) {
        error_ = "dovecot is not installed (Debian package dovecot-pop3d; run make deps)";
        return false;
    }
    std::string internalUsers;
    if (getuid() == 0) {
        // Dovecot never gives mail to uid 0: the mailbox belongs to nobody.
        const passwd *pw = getpwnam("nobody");
        uid_ = pw ? pw->pw_uid : 65534;
        gid_ = pw ? pw->pw_gid : 65534;
    } else {
        uid_ = getuid();
        gid_ = getgid();
        const passwd *pw = getpwuid(uid_);
        std::string me = pw ? pw->pw_name : "";
        // Without root, Dovecot can't switch to its usual service accounts, so its internal and
        // login processes are set to run as the current user.
        internalUsers = "default_internal_user = " + me + "\ndefault_login_user = " + me + "\n";
    }
    // mkdtemp makes the folder with mode 0700. Run by root, the mailbox belongs to another
    // account, which must be able to pass through here.
    chmod(dir_.c_str(), 0755);
    mailDir_ = dir_ + "mail/" + user_ + "/";
    for (const char *sub : {"mail", "run", "state"}) mkdir((dir_ + sub).c_str(), 0755);
    // mkdir makes one level at a time, so "mail" has to come before this folder and this one
    // before "new", "cur" and "tmp".
    mkdir(mailDir_.c_str(), 0700);
    for (const char *sub : {"new", "cur", "tmp"}) mkdir((mailDir_ + sub).c_str(), 0700);
    for (const std::string &d :
         {dir_ + "mail", mailDir_, mailDir_ + "new", mailDir_ + "cur", mailDir_ + "tmp"})
        if (chown(d.c_str(), uid_, gid_) != 0 && getuid() == 0) error_ = "chown failed";
    // The passwd-file fields are user, password, uid, gid, an empty comment, home and an empty
    // shell. The password is kept in plain form because APOP computes its digest from it.
    WriteFile(dir_ + "users", user_ + ":{PLAIN}" + password_ + ":" + std::to_string(uid_) + ":" +
                                  std::to_string(gid_) + "::" + mailDir_ + "::\n");
    port_ = FreeLoopbackPort();
    // Naming a certificate file is what turns TLS on; otherwise no second port is chosen.
    const bool tls = !options_.certFile.empty();
    std::string ssl = "ssl = no\ndisable_plaintext_auth = no\n";
    std::string tlsListener;
    if (tls) {
        tlsPort_ = FreeLoopbackPort();
        // The "<" makes Dovecot read the setting's value from the file named after it. With TLS
        // required, the line that permits plaintext logins on an open connection is left out.
        ssl = std::string(options_.tlsRequired ? "ssl = required\n"
                                               : "ssl = yes\ndisable_plaintext_auth = no\n") +
              "ssl_cert = <" + options_.certFile + "\nssl_key = <" +
              options_.keyFile + "\nssl_min_protocol = TLSv1.2\n";
        tlsListener = "  inet_listener pop3s {\n    port = " + std::to_string(tlsPort_) +
                      "\n    ssl = yes\n  }\n";
    }
    // The "%u" in mail_location stands for the login name and so must lead to the same folder as
    // mailDir_. Dovecot refuses low uids by default, hence first_valid_uid, and the zero delay
    // answers failed logins at once. The TLS listener goes inside the pop3-login block, next to
    // the plain one.
    std::string conf =
        "base_dir = " + dir_ + "run\n" + "state_dir = " + dir_ + "state\n" + "log_path = " + dir_ +
        "dovecot.log\n" + internalUsers +
        "protocols = pop3\n"
        "listen = 127.0.0.1\n" +
        ssl + "auth_mechanisms = plain" + (options_.apop ? " apop" : "") +
        "\n"
        "auth_failure_delay = 0\n"
        "first_valid_uid = 1\n"
        "mail_location = maildir:" +
        dir_ + "mail/%u\n" +
        "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " + dir_ +
        "users\n}\n" + "userdb {\n  driver = passwd-file\n  args = username_format=%u " + dir_ +
        "users\n}\n" +
        "service pop3-login {\n  inet_listener pop3 {\n    port = " + std::to_string(port_) +
        "\n  }\n" + tlsListener + "}\n" + "service anvil {\n  chroot =\n}\n";
    WriteFile(dir_ + "dovecot.conf", conf);
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        std::string confPath = dir_ + "dovecot.conf";
        freopen("/dev/null", "r", stdin);
        // With "-F" Dovecot stays in the foreground, so pid_ remains the master process that the
        // destructor signals.
        execl(kDovecot, kDovecot, "-F", "-c", confPath.c_str(), static_cast<char *>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and stdio buffers that the
        // child copied from the test.
        _exit(127);
    }
    // On a timeout pid_ stays set, so the destructor still stops the process. The log goes into
    // the error because the folder holding it is deleted later.
    if (!WaitForPort(port_, 15000) || (tlsPort_ != 0 && !WaitForPort(tlsPort_, 15000))) {
        error_ = "dovecot did not listen on port " + std::to_string(port_) + ": " +
                 ReadFile(dir_ + "dovecot.log");
        return false;
    }
    return true;
}

// Stops the server before deleting its folder, as a running Dovecot would still write there. It
// gets 200 waits of 25 ms, about 5 seconds, to end after SIGTERM.
DovecotServer::~DovecotServer() {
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
            // This wait may block, since SIGKILL can't be ignored, and it reaps the child so that
            // no zombie remains.
            waitpid(pid_, &status, 0);
        }
    }
    // Empty when mkdtemp failed, and then there is nothing to remove.
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

void DovecotServer::AddMessage(const std::string &text) {
    // The serial number makes each name unique: serial 3 gives "1000000003.M3.qvtest".
    std::string name =
        std::to_string(1000000000 + serial_) + ".M" + std::to_string(serial_) + ".qvtest";
    ++serial_;
    std::string path = mailDir_ + "new/" + name;
    WriteFile(path, text);
    // The test process created the file, so under root it must be given to the mailbox's owner as
    // the folders were.
    if (chown(path.c_str(), uid_, gid_) != 0 && getuid() == 0) error_ = "chown failed";
}

size_t DovecotServer::MessageCount() const {
    // Dovecot moves messages from "new" to "cur" once it has seen them, so both have to be
    // counted.
    return MailFiles(mailDir_ + "new").size() + MailFiles(mailDir_ + "cur").size();
}

std::vector<std::string> DovecotServer::Messages() const {
    std::vector<std::string> texts;
    // Lists "new" before "cur", each in directory order, so the result need not follow the order
    // of the AddMessage calls.
    for (const char *sub : {"new", "cur"})
        for (const std::string &f : MailFiles(mailDir_ + sub)) texts.push_back(ReadFile(f));
    return texts;
}

void DovecotServer::Clear() {
    std::error_code ec;
    // The error is ignored, so a file that is already gone doesn't stop the loop.
    for (const char *sub : {"new", "cur"})
        for (const std::string &f : MailFiles(mailDir_ + sub)) std::filesystem::remove(f, ec);
}

}  // namespace qvtest
