// recvteol_fuzz.cpp - the socket's line receiver on arbitrary server bytes.
// The bytes go through a local stream socket pair; the lines RecvTeol hands
// out must be the stream itself, with every CR that is not followed by LF
// turned into a blank, cut into pieces of at most 16383 bytes that end in
// LF exactly when the line is complete.  Aborts on a violation.  The end
// of each input prints the receiver's "!!! Error 0 on recv() nr 1".

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fetcher/fetcher_limits.h"
#include "fetcher/socket.h"

namespace {

// Large enough for several 16 KB buffers, small enough for the pair's
// kernel buffer, so the whole input is written before reading starts.
constexpr size_t kMaxInput = 60000;

void Check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "recvteol: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > kMaxInput) return 0;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fds[1], data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fds[1]);
    Check(done == size, "input not written");

    std::string expected(reinterpret_cast<const char *>(data), size);
    for (size_t i = 0; i + 1 < expected.size(); ++i)
        if (expected[i] == '\r' && expected[i + 1] != '\n') expected[i] = ' ';

    qv::Socket sock;
    sock.iSock = fds[0];
    sock.ulTimeout = 5;
    std::string got;
    for (;;) {
        int n = sock.RecvTeol();
        if (n <= 0) break;
        std::string piece(sock.szOutBuf, static_cast<size_t>(n));
        Check(n <= qv::kSocketLineMax, "piece too long");
        bool endsLf = piece.back() == '\n';
        Check(endsLf == (sock.iEol == 1), "line end and iEol differ");
        if (!endsLf) Check(n >= qv::kSocketLineMax - 1, "short piece without line end");
        got += piece;
    }
    Check(expected.compare(0, got.size(), got) == 0, "lines differ from the stream");
    size_t lastLf = expected.rfind('\n');
    Check(lastLf == std::string::npos || got.size() > lastLf, "complete line not delivered");
    return 0;
}
