// smtp_server.h - a private SMTP server for the fetcher's tests: aiosmtpd
// (Debian python3-aiosmtpd, run with the system's /usr/bin/python3) on a
// free loopback port, storing the envelope and the data of every message
// it accepts.  Stopped by its pid when the object goes away.

#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qvtest {

struct StoredMail {
    std::string from;
    std::vector<std::string> to;
    std::string data;  // as received: CR LF line ends, unstuffed
};

// What the server asks of its clients beyond plain SMTP.
struct SmtpServerOptions {
    std::string certFile, keyFile;  // TLS: STARTTLS, or implicit
    bool implicitTls = false;
    std::string user, password;     // a login is required
    bool loginWithoutTls = false;
    std::string mechanisms;         // "PLAIN,LOGIN,XOAUTH2"; empty: PLAIN and LOGIN
    std::string token;              // what AUTH XOAUTH2 takes
    bool refusals = false;          // refusals for good and for now (smtp_sink.py)
};

class SmtpServer {
  public:
    explicit SmtpServer(const SmtpServerOptions &options = {});
    ~SmtpServer();
    SmtpServer(const SmtpServer &) = delete;
    SmtpServer &operator=(const SmtpServer &) = delete;

    const std::string &Error() const { return error_; }
    int Port() const { return port_; }
    // The messages stored so far, in the order they arrived.
    std::vector<StoredMail> Mails() const;
    // Forgets them.
    void Clear();

  private:
    std::string dir_;  // ends in "/"
    int port_ = 0;
    pid_t pid_ = -1;
    std::string error_;
};

}  // namespace qvtest
