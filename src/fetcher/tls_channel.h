// tls_channel.h - TlsChannel: the TLS layer of one connected socket, on
// OpenSSL.  The handshake verifies the server's certificate against the
// system's authorities or TLSCAFILE and checks that it names the host
// kerlo connected to, or compares it with the pinned fingerprints instead;
// TLS 1.2 is the oldest version spoken.  Reads and writes keep the
// socket's time limits (SO_RCVTIMEO, SO_SNDTIMEO on a blocking handle).
//
// Nothing here prints: a failure leaves its reason in Error().

#pragma once

#include <cstddef>
#include <string>

#include "fetcher/tls_settings.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace qv {

class TlsChannel {
  public:
    TlsChannel() = default;
    ~TlsChannel();
    TlsChannel(const TlsChannel &) = delete;
    TlsChannel &operator=(const TlsChannel &) = delete;

    // Handshake as client over the connected handle `fd`, for `host` (a
    // name or an IP address as the server setting gave it).  False, with
    // the reason in Error(), when it failed or the certificate was refused.
    bool Start(int fd, const std::string &host, const TlsSettings &settings);

    // Reads at most `max` bytes of plain text.  With `wait` it waits as long
    // as the socket's time limit allows; without, it takes only what has
    // already been decrypted.  Count; 0 when the time ran out (or nothing
    // was there); -1 when the connection failed or was closed.
    int Read(char *buf, int max, bool wait);
    // Writes all of `len` bytes.  `len`, or -1 (time out or failure).
    long Write(const char *data, size_t len);
    // Sends the closing alert when the connection still works.
    void Shutdown();

    // "TLSv1.3, TLS_AES_256_GCM_SHA384".
    std::string Description() const;
    const std::string &Error() const { return error_; }
    // The last failed read or write ran out of time.
    bool TimedOut() const { return timedOut_; }
    // The peer closed the connection.
    bool Closed() const { return closed_; }

  private:
    bool CheckFingerprint(const TlsSettings &settings);
    // Classifies a failed SSL call (result `r`) into error_ / timedOut_.
    void Failed(int r);

    SSL_CTX *ctx_ = nullptr;
    SSL *ssl_ = nullptr;
    std::string error_;
    bool timedOut_ = false;
    bool closed_ = false;
    bool broken_ = false;
};

}  // namespace qv
