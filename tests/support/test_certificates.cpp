// test_certificates.cpp - making the test authority and certificates.

#include "support/test_support.h"
#include "support/test_certificates.h"

#include <sys/stat.h>

namespace qvtest {
namespace {

// Builds two self-signed authorities and two server certificates signed by the first of them, by
// running openssl in a temporary folder. The constructor does all the work through Make, which
// stops at the first step that fails and leaves the reason in error_. File names given to openssl
// are relative, because Openssl runs it inside that folder.
constexpr const char *kOpenssl = "/usr/bin/openssl";

}  // namespace

TestCertificates::TestCertificates() {
    // The general text is a fallback; a message from the failed step is kept.
    if (!Make() && error_.empty()) error_ = "openssl failed";
    // The servers' users (news, dovenull) read the folder.
    chmod(dir_.path().c_str(), 0755);
}

// args must not be empty, as args[0] names the step in the message. A run that is killed after 60
// seconds has exit code -1 and counts as failed; `out` is written only on success.
bool TestCertificates::Openssl(const std::vector<std::string> &args, std::string *out) {
    RunResult r = RunProgram(kOpenssl, args, dir_.path(), {}, "", 60);
    if (r.exitCode != 0) {
        error_ = "openssl " + args[0] + " failed: " + r.err;
        return false;
    }
    if (out != nullptr) *out = r.out;
    return true;
}

bool TestCertificates::Make() {
    if (!FileExists(kOpenssl)) {
        error_ = "the openssl command is not installed (Debian package openssl; run make deps)";
        return false;
    }
    // -nodes leaves the keys unencrypted, so openssl does not stop to ask for a passphrase.
    const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                         "-nodes"};
    auto authority = [&](const std::string &name, const std::string &subject) {
        // -x509 makes req write a self-signed certificate instead of a signing request.
        std::vector<std::string> args = {"req", "-x509"};
        args.insert(args.end(), ec.begin(), ec.end());
        args.insert(args.end(), {"-keyout", name + ".key", "-out", name + ".pem", "-days", "3",
                                 "-subj", subject, "-addext", "basicConstraints=critical,CA:TRUE",
                                 "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
        return Openssl(args);
    };
    auto server = [&](const std::string &name, const std::string &host) {
        std::vector<std::string> args = {"req"};
        args.insert(args.end(), ec.begin(), ec.end());
        args.insert(args.end(), {"-keyout", name + ".key", "-out", name + ".csr", "-subj",
                                 "/CN=" + host});
        // The extensions go into a file of their own, which the signing step reads with -extfile.
        WriteFile(dir_ / (name + ".ext"),
                  "subjectAltName=DNS:" + host +
                      "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                      "extendedKeyUsage=serverAuth\n");
        if (!Openssl(args)) return false;
        if (!Openssl({"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                      "-CAcreateserial", "-out", name + ".pem", "-days", "3", "-extfile",
                      name + ".ext"}))
            return false;
        // The servers run as other users and must be able to read the key.
        chmod((dir_ / (name + ".key")).c_str(), 0644);
        return true;
    };
    // "ca" has to be made before the servers, whose signing step reads ca.pem and ca.key.
    if (!authority("ca", "/CN=Kerlo Test Authority") ||
        !authority("other-ca", "/CN=Someone Else's Authority") || !server("server", "localhost") ||
        !server("other", "elsewhere.example"))
        return false;
    std::string out;
    if (!Openssl({"x509", "-in", "server.pem", "-noout", "-fingerprint", "-sha256"}, &out))
        return false;
    // openssl prints a label, "=", and then the fingerprint; only the part after the sign is kept,
    // without its line end.
    size_t eq = out.find('=');
    if (eq == std::string::npos) {
        error_ = "no fingerprint in: " + out;
        return false;
    }
    fingerprint_ = out.substr(eq + 1);
    while (!fingerprint_.empty() && (fingerprint_.back() == '\n' || fingerprint_.back() == '\r'))
        fingerprint_.pop_back();
    return true;
}

}  // namespace qvtest
