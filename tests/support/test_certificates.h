// test_certificates.h - a test certificate authority and server
// certificates, made at test time with the openssl command in a folder of
// their own: the authority, a server certificate for "localhost" signed
// by it (and one for another name), and an unrelated second authority.
// EC keys (P-256) keep the making quick.

#pragma once

#include <string>
#include <vector>

#include "support/test_support.h"

namespace qvtest {

class TestCertificates {
  public:
    TestCertificates();
    // Empty when every file was made; else what failed.
    const std::string &Error() const { return error_; }

    std::string caFile() const { return dir_ / "ca.pem"; }
    std::string otherCaFile() const { return dir_ / "other-ca.pem"; }
    // Certificate and key for the name "localhost" (and no address).
    std::string certFile() const { return dir_ / "server.pem"; }
    std::string keyFile() const { return dir_ / "server.key"; }
    // Certificate and key for "elsewhere.example", signed by the same authority.
    std::string otherCertFile() const { return dir_ / "other.pem"; }
    std::string otherKeyFile() const { return dir_ / "other.key"; }
    // SHA-256 fingerprint of certFile() as "AB:CD:..." (the openssl form).
    const std::string &Fingerprint() const { return fingerprint_; }
    const std::string &Folder() const { return dir_.path(); }

  private:
    bool Make();
    bool Openssl(const std::vector<std::string> &args, std::string *out = nullptr);

    TempDir dir_;
    std::string fingerprint_;
    std::string error_;
};

}  // namespace qvtest
