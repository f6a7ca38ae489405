// inn_server.h - a private INN news server for the fetcher's tests: its
// own inn.conf, active file, history and spool in a temporary folder,
// listening on a free loopback port, readers served by nnrpd.  The object
// starts exactly one innd and stops it (and waits for it) when it goes
// away.  Under root innd runs as the user "news", which owns the folder.

#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qvtest {

// When the test groups were created (active.times): 14 November 2023.
inline constexpr long kGroupsCreated = 1700000000;

// TLS and login settings of the server beyond plain NNTP.
struct InnOptions {
    // With a certificate: STARTTLS on Port(), and a second reader server
    // (nnrpd -S) with implicit TLS on TlsPort().
    std::string certFile, keyFile;
    // With a user: readers must log in (AUTHINFO, checked by ckpasswd
    // against a password file); the harness logs in itself.
    std::string user, password;
};

class InnServer {
  public:
    // `groups`: "name" (open for posting) or "name n" (not open).
    explicit InnServer(const std::vector<std::string> &groups, const InnOptions &options = {});
    ~InnServer();
    InnServer(const InnServer &) = delete;
    InnServer &operator=(const InnServer &) = delete;

    // Empty when running; else why it did not start.
    const std::string &Error() const { return error_; }
    int Port() const { return port_; }
    // The implicit-TLS port (0 without TLS).
    int TlsPort() const { return tlsPort_; }

    // Posts articles (LF line ends, with Newsgroups, From and Subject) over
    // NNTP; false when the server did not take one of them.
    bool Post(const std::vector<std::string> &articles);
    // The articles of `group` as the server hands them out (CR LF turned
    // into LF, dot-stuffing removed), by article number, from article
    // `from` on.
    std::vector<std::string> Articles(const std::string &group, long from = 1);
    // "count first last" of GROUP, or empty.
    std::string GroupRange(const std::string &group);

  private:
    bool Start(const std::vector<std::string> &groups);

    bool StartTlsReaders(const std::string &innconf);

    std::string dir_;  // ends in "/"
    int port_ = 0;
    int tlsPort_ = 0;
    InnOptions options_;
    pid_t pid_ = -1;
    pid_t tlsPid_ = -1;
    std::string error_;
};

// The body of an article or message: everything after its first empty line.
std::string BodyOf(const std::string &article);

}  // namespace qvtest
