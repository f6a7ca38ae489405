// tls_channel.cpp - the client side of TLS over OpenSSL.

#include "fetcher/tls_channel.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "fetcher/fetcher_limits.h"

namespace qv {
namespace {

// Runs the client side of TLS over a socket that is already connected. Start builds the context,
// picks either authority and host name checks or pinned fingerprints, and shakes hands. It has to
// succeed before Read or Write is called, since both pass ssl_ straight to OpenSSL. Failed reads
// and writes, and handshakes not lost to certificate verification, go through Failed, which sorts
// the result into error_, timedOut_, closed_ and broken_. Shutdown consults the last two before it
// sends a closing alert.
bool IsIpAddress(const std::string &host) {
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// The reason of the newest OpenSSL error, or `fallback`.
std::string OpenSslReason(const char *fallback) {
    // Peeking leaves the error in the queue, so Failed can test the queue first and still get the
    // text here.
    unsigned long e = ERR_peek_last_error();
    if (e == 0) return fallback;
    const char *reason = ERR_reason_error_string(e);
    if (reason != nullptr) return reason;
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    return text;
}

}  // namespace

TlsChannel::~TlsChannel() {
    // SSL_set_fd attaches the socket without taking ownership, so freeing ssl_ leaves the
    // descriptor open and closing it stays with the caller. Either pointer is null when Start
    // stopped early or never ran.
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
}

// To be called once per object, because ctx_ and ssl_ are assigned without freeing earlier values.
// After a failure whatever was built stays in place for the destructor.
bool TlsChannel::Start(int fd, const std::string &host, const TlsSettings &settings) {
    ERR_clear_error();
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (ctx_ == nullptr) {
        error_ = OpenSslReason("cannot set up TLS");
        return false;
    }
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    // Whole records are read ahead in large reads: a long text costs a
    // receive per several records, not two per record.
    SSL_CTX_set_read_ahead(ctx_, 1);
    SSL_CTX_set_default_read_buffer_len(ctx_, kTlsReadBuffer);
    const bool pinned = !settings.fingerprints.empty();
    if (pinned) {
        // The pinned fingerprint stands in for the authority and the name.
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
    } else {
        bool loaded = settings.cafile.empty()
                          ? SSL_CTX_set_default_verify_paths(ctx_) == 1
                          : SSL_CTX_load_verify_locations(ctx_, settings.cafile.c_str(), nullptr) == 1;
        if (!loaded) {
            error_ = settings.cafile.empty()
                         ? "cannot load the system's certificate authorities"
                         : "cannot load TLSCAFILE " + settings.cafile + ": " +
                               OpenSslReason("unreadable");
            return false;
        }
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    }
    // SSL_new copies the verify mode, the protocol floor and the read settings from the context,
    // so all of them must be set before this line.
    ssl_ = SSL_new(ctx_);
    if (ssl_ == nullptr || SSL_set_fd(ssl_, fd) != 1) {
        error_ = OpenSslReason("cannot set up TLS");
        return false;
    }
    if (!pinned) {
        X509_VERIFY_PARAM *param = SSL_get0_param(ssl_);
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        // Certificates hold addresses and DNS names in separate entries, so each kind of host
        // needs its own check. Setting it before SSL_connect makes a mismatch fail the handshake
        // itself.
        bool named = IsIpAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1
                                       : X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0) == 1;
        if (!named) {
            error_ = "cannot check the certificate for host " + host;
            return false;
        }
    }
    // The server's name for a server with several certificates (SNI); an
    // address is never sent as a name.
    if (!IsIpAddress(host)) SSL_set_tlsext_host_name(ssl_, host.c_str());
    int r = SSL_connect(ssl_);
    if (r != 1) {
        long verify = SSL_get_verify_result(ssl_);
        if (verify != X509_V_OK) {
            error_ = std::string("certificate verify failed: ") +
                     X509_verify_cert_error_string(verify);
            broken_ = true;
        } else {
            Failed(r);
            // Failed has just written the plain "timed out", which is replaced so that the user
            // can tell a stalled handshake from a later stall.
            if (timedOut_) error_ = "the handshake timed out";
        }
        return false;
    }
    // With pins set, OpenSSL let the handshake pass without judging the certificate, so this
    // comparison decides. No data may be exchanged before Start has returned true.
    return !pinned || CheckFingerprint(settings);
}

bool TlsChannel::CheckFingerprint(const TlsSettings &settings) {
    X509 *cert = SSL_get1_peer_certificate(ssl_);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    bool digested = cert != nullptr && X509_digest(cert, EVP_sha256(), md, &len) == 1;
    // SSL_get1_peer_certificate hands over a reference of its own, which is released here on
    // success and failure alike; X509_free accepts null.
    X509_free(cert);
    if (!digested) {
        error_ = "the server showed no certificate";
        return false;
    }
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < len; ++i) {
        // High half first, in lower case, to equal the form parsefingerprint stores: byte 0xAF
        // gives 10 and 15, thus "af". The 32 bytes of SHA-256 become 64 digits.
        hex.push_back(kHex[md[i] >> 4]);
        hex.push_back(kHex[md[i] & 15]);
    }
    for (const std::string &pin : settings.fingerprints)
        if (pin == hex) return true;
    error_ = "certificate fingerprint does not match TLSFINGERPRINT (the server's is " + hex + ")";
    return false;
}

// Must directly follow the failed call, because SSL_get_error reads the error queue and errno is
// taken right after it. Only timedOut_ is reset on entry; closed_ stays set once it is true.
void TlsChannel::Failed(int r) {
    int err = SSL_get_error(ssl_, r);
    int sysErr = errno;
    timedOut_ = false;
    switch (err) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            // The blocking handle's time limit ran out.
            timedOut_ = true;
            error_ = "timed out";
            return;
        case SSL_ERROR_ZERO_RETURN:
            closed_ = true;
            error_ = "connection closed by peer";
            return;
        case SSL_ERROR_SYSCALL:
            broken_ = true;
            // The order matters: a queued OpenSSL error explains more than errno, EAGAIN means the
            // socket's time limit ran out and leaves the channel usable, and errno 0 means the
            // stream ended without a closing alert.
            if (ERR_peek_last_error() != 0) {
                error_ = OpenSslReason("TLS failure");
            } else if (sysErr == EAGAIN || sysErr == EWOULDBLOCK) {
                broken_ = false;
                timedOut_ = true;
                error_ = "timed out";
            } else if (sysErr == 0) {
                closed_ = true;
                error_ = "connection closed by peer";
            } else {
                error_ = std::strerror(sysErr);
            }
            return;
        default:
            broken_ = true;
            // A peer that drops the connection without a closing alert counts as closed as well as
            // broken.
            if (ERR_GET_REASON(ERR_peek_last_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
                closed_ = true;
            error_ = OpenSslReason("TLS failure");
            return;
    }
}

int TlsChannel::Read(char *buf, int max, bool wait) {
    // This early return leaves timedOut_ as the previous call set it, so TimedOut() says nothing
    // about a 0 from here.
    if (!wait && SSL_pending(ssl_) <= 0) return 0;
    for (;;) {
        ERR_clear_error();
        errno = 0;
        int n = SSL_read(ssl_, buf, max);
        if (n > 0) return n;
        if (SSL_get_error(ssl_, n) == SSL_ERROR_SYSCALL && errno == EINTR) continue;
        Failed(n);
        // Failed has set timedOut_ for this very call, which is what separates "nothing yet" from
        // a lost connection.
        return timedOut_ ? 0 : -1;
    }
}

long TlsChannel::Write(const char *data, size_t len) {
    size_t done = 0;
    while (done < len) {
        size_t chunk = len - done;
        if (chunk > kTlsWriteChunk) chunk = kTlsWriteChunk;
        ERR_clear_error();
        errno = 0;
        int n = SSL_write(ssl_, data + done, static_cast<int>(chunk));
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // After a signal the loop comes round with done unchanged, so SSL_write gets the same
        // pointer and length again, as OpenSSL requires for a repeated write.
        if (SSL_get_error(ssl_, n) == SSL_ERROR_SYSCALL && errno == EINTR) continue;
        // Failed can set broken_ back to false on a time out, so the assignment below has to come
        // after it.
        Failed(n);
        // A record cut off half-way cannot be resumed: the connection is lost.
        broken_ = true;
        return -1;
    }
    return static_cast<long>(done);
}

void TlsChannel::Shutdown() {
    if (ssl_ == nullptr || broken_ || closed_) return;
    ERR_clear_error();
    // Called once, this sends our alert and does not wait for the peer's.
    SSL_shutdown(ssl_);
}

std::string TlsChannel::Description() const {
    if (ssl_ == nullptr) return "";
    return std::string(SSL_get_version(ssl_)) + ", " + SSL_get_cipher_name(ssl_);
}

}  // namespace qv
