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

class InnServer {
  public:
    // `groups`: "name" (open for posting) or "name n" (not open).
    explicit InnServer(const std::vector<std::string> &groups);
    ~InnServer();
    InnServer(const InnServer &) = delete;
    InnServer &operator=(const InnServer &) = delete;

    // Empty when running; else why it did not start.
    const std::string &Error() const { return error_; }
    int Port() const { return port_; }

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

    std::string dir_;  // ends in "/"
    int port_ = 0;
    pid_t pid_ = -1;
    std::string error_;
};

// The body of an article or message: everything after its first empty line.
std::string BodyOf(const std::string &article);

}  // namespace qvtest
