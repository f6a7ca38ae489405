// nodelay_shim.cpp - preloaded into a peer client by the benchmarks: every
// TCP connection it opens runs with TCP_NODELAY, as kerlo's do, so that
// the comparison measures the client and not Nagle's algorithm.

#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

extern "C" int connect(int fd, const struct sockaddr *addr, socklen_t len) {
    using Connect = int (*)(int, const struct sockaddr *, socklen_t);
    static Connect real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    int r = real(fd, addr, len);
    if (addr != nullptr && (addr->sa_family == AF_INET || addr->sa_family == AF_INET6)) {
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return r;
}
