// dovecot_server.h - a private Dovecot POP3 server for the fetcher's tests:
// its own configuration, user file and maildir in a temporary folder, one
// test user, listening on a free loopback port.  The object starts exactly
// one Dovecot master process and stops it (and waits for it) when it goes
// away.  Under root the mail belongs to "nobody"; otherwise Dovecot runs
// entirely as the current user.

#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qvtest {

// TLS and login settings of the server beyond plain POP3.
struct DovecotOptions {
    // With a certificate: "ssl = required", STLS on Port(), implicit TLS on
    // TlsPort(); no login without TLS.
    std::string certFile, keyFile;
    bool tlsRequired = true;  // false: "ssl = yes", plain logins allowed too
    bool apop = false;  // APOP offered (the greeting carries a time stamp)
};

class DovecotServer {
  public:
    // User "testuser" with password `password`.
    explicit DovecotServer(const std::string &password = "s3cret-Pass",
                           const DovecotOptions &options = {});
    ~DovecotServer();
    DovecotServer(const DovecotServer &) = delete;
    DovecotServer &operator=(const DovecotServer &) = delete;

    // Empty when running; else why it did not start.
    const std::string &Error() const { return error_; }
    int Port() const { return port_; }
    // The implicit-TLS port (0 without TLS).
    int TlsPort() const { return tlsPort_; }
    const std::string &User() const { return user_; }
    const std::string &Password() const { return password_; }

    // Adds one message (LF line ends) to the user's mailbox.
    void AddMessage(const std::string &text);
    // Messages now in the mailbox, and their texts (in no particular order).
    size_t MessageCount() const;
    std::vector<std::string> Messages() const;
    // Empties the mailbox.
    void Clear();

  private:
    bool Start();

    std::string dir_;  // ends in "/"
    std::string mailDir_;
    std::string user_ = "testuser";
    std::string password_;
    int port_ = 0;
    int tlsPort_ = 0;
    DovecotOptions options_;
    pid_t pid_ = -1;
    unsigned uid_ = 0, gid_ = 0;
    int serial_ = 0;
    std::string error_;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
int FreeLoopbackPort();

// Waits until something accepts connections on 127.0.0.1:`port`.
bool WaitForPort(int port, int timeoutMs);

}  // namespace qvtest
