// socket.h - Socket: one TCP connection of the fetcher.  Its central
// service is RecvTeol, which hands out one received text line at a time
// from two 16 KB receive buffers, with a time limit (ulTimeout seconds) on
// every wait.  Connecting and accepting wait in poll on a non-blocking
// handle; a connected socket blocks in its sends and receives with the
// time limit set on the socket itself, so that a lock-step dialogue costs
// one system call per answer.
//
// Results follow the socket conventions: a count or 0 on success, -1 on
// failure; RecvTeol returns 0 when the time ran out.  The system error of the
// last failure is kept for the error report (ErrorText).

#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fetcher/fetcher_limits.h"
#include "fetcher/tls_settings.h"

namespace qv {

class TlsChannel;

class Socket {
  public:
    Socket();
    ~Socket();
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    // Opens a stream socket (IPv4); Connect replaces it by one of the
    // family of the address it connects to.  Handle or -1.
    int Create();
    int SetOob();
    int SetLinger();
    int SetKeepAlive();
    int SetReusePort(int flag);
    int SetNoDelay();

    // Listening socket on `port` (0: the system chooses, then iAusPortUs
    // holds it) at local IPv4 address `localAddr` (host order, 0: any).
    int Passive(uint16_t port, int reuse, uint32_t localAddr);
    // Connects to `host` (name, dotted IPv4 or IPv6 text) at `port`.  Every
    // address the lookup yields is tried in turn, IPv6 and IPv4 alike; each
    // attempt may take ulTimeout seconds.  0 or -1.
    int Connect(const char *host, uint16_t port, uint16_t localPort = 0, uint32_t localAddr = 0);
    // Next connection on a listening socket, or none (waits ulTimeout).
    std::unique_ptr<Socket> Accept();

    // Sends `len` bytes with as few send calls as the system allows.  Bytes
    // sent, 0 when the time ran out before anything was sent, -1 on failure.
    int Send(const char *text, size_t len);
    int Send(const char *text);
    // Sends a text file from byte `offset` on, lines ending in CR LF (the
    // last line without one).  Bytes sent or -1.
    long SendText(const char *fileName, long offset);
    // Sends a text file as a dot-stuffed message ending in ".\r\n".
    long SendDotText(const char *fileName);
    // Sends a file's bytes from `offset` on unchanged.
    long SendBinary(const char *fileName, long offset);

    // Raw receive of at most `max` bytes into szOutBuf.  Count or -1.
    int Recv(int max);
    // One line into szOutBuf, its line end included (removed when `strip`
    // is positive).  Length, 0 when the time ran out, -1 on failure.
    int RecvTeol(int strip = 0);

    // Switches the connected socket to TLS (implicit TLS right after
    // Connect, or after a protocol's STARTTLS command): the handshake with
    // the host given to Connect, its certificate verified as `settings`
    // say.  Every later send and receive goes through TLS, under the same
    // line rules and time limits.  0, or -1 with the reason in ErrorText.
    // Text received before the switch and not yet read is dropped and
    // makes the switch fail: nothing sent in plain text may pass for
    // protected text.
    int StartTls(const TlsSettings &settings);
    bool IsTls() const { return static_cast<bool>(tls_); }
    // Why the last TLS step failed.
    const std::string &TlsError() const { return tlsError_; }
    // "TLSv1.3, TLS_AES_256_GCM_SHA384", or empty without TLS.
    std::string TlsDescription() const;

    int ResolveName();
    int SetPeerName();
    int Close();

    // Operation name, colon and system error text of the last failure.
    std::string ErrorText(const char *operation) const;
    const std::string &PeerName() const { return szPeerName; }
    const std::string &PeerIp() const { return szPeerIp; }
    uint16_t LocalPort() const { return iAusPortUs; }
    // The host name or address given to the last successful Connect.
    const std::string &Host() const { return host_; }

    int iSock = -1;
    int iErr = 0;
    int iEol = 0;
    // Line and command buffer: each line from RecvTeol, each command to Send.
    char *szOutBuf;
    uint32_t ulTimeout = kSocketDefaultTimeout;

  private:
    int WaitReady(short events);
    // A connected socket: blocking, its time limits set from ulTimeout.
    void MakeBlocking();
    void ApplyTimeout();
    int ReceiveInto(char *buf, int &end, int number, bool wait);
    int OpenFamily(int family);
    int SendAll(const char *data, size_t len);
    // Sends text collected for one large send, adds what went out to
    // `count` and empties `out`; false when the send failed.
    bool SendCollected(std::string &out, long &count);
    void Fail(int sysErr) { iSysErr = sysErr; }
    void RearmQuickAck();
    // Reads into `buf` through TLS or straight from the socket.
    ssize_t RawReceive(char *buf, size_t max, bool wait);

    std::string szPeerName;
    std::string szPeerIp;
    sockaddr_storage siUs{};
    sockaddr_storage siThem{};
    uint16_t iAusPortUs = 0;
    socklen_t iLen = sizeof(sockaddr_in);
    int iBuf = 1;
    std::unique_ptr<char[]> outBuf;
    std::unique_ptr<char[]> szBuf1;
    std::unique_ptr<char[]> szBuf2;
    int iBeg1 = 0, iEnd1 = 0, iBeg2 = 0, iEnd2 = 0;
    int iSysErr = 0;
    bool blocking_ = false;
    uint32_t appliedTimeout_ = 0;  // ulTimeout as set on the socket; 0: none
    std::string host_;
    std::unique_ptr<TlsChannel> tls_;
    std::string tlsError_;
};

}  // namespace qv
