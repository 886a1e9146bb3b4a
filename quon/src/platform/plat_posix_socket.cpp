/*
 * Listens on the loopback address, accepts connections and moves bytes over non-blocking TCP
 * sockets, with select as the place to wait. A call interrupted by a signal is repeated. A
 * transfer that would block returns QUON_SOCKET_AGAIN, for the caller to wait and try again; other
 * failures leave their errno for Quon_SocketError, and a later success does not clear it.
 */
#include "platform/plat_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

// errno is kept at the failure, before a close or the caller's own calls overwrite it.
static int g_last_error;

static void keep_error(void)
{
    g_last_error = errno;
}

const char *Quon_SocketError(void)
{
    return g_last_error ? strerror(g_last_error) : "";
}

int Quon_SocketStartup(void)
{
    return 0;
}

static bool set_non_blocking(int s)
{
    int flags = fcntl(s, F_GETFL);
    // The flags already set are kept; F_SETFL replaces the whole set.
    return flags >= 0 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}

static bool would_block(void)
{
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

QuonSocket Quon_SocketListenLoopback(uint16_t port, int backlog)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) {
        keep_error();
        return QUON_SOCKET_INVALID;
    }
    // Without this a restart on the same port fails while the last connection lingers.
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Non-blocking, so a connection that vanishes between the wait and the accept cannot hang it.
    if (bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(s, backlog) != 0 ||
        !set_non_blocking(s)) {
        keep_error();
        close(s);
        return QUON_SOCKET_INVALID;
    }
    return s;
}

int Quon_SocketWait(QuonSocket socket, int events, int milliseconds)
{
    int s = static_cast<int>(socket);
    // An fd_set holds only descriptors below FD_SETSIZE; FD_SET with a larger one would write
    // outside it.
    if (s < 0 || s >= FD_SETSIZE) {
        g_last_error = EBADF;
        return -1;
    }
    for (;;) {
        // select overwrites the sets, and on Linux the timeout, so each turn builds them afresh;
        // an interrupted wait starts again at its full length.
        fd_set readable, writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        if (events & QUON_SOCKET_READABLE) FD_SET(s, &readable);
        if (events & QUON_SOCKET_WRITABLE) FD_SET(s, &writable);
        // 1500 milliseconds become 1 second and 500000 microseconds.
        timeval wait = {milliseconds / 1000, (milliseconds % 1000) * 1000};
        int n = select(s + 1, &readable, &writable, nullptr, &wait);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) keep_error();
        if (n <= 0) return n;
        return (FD_ISSET(s, &readable) ? QUON_SOCKET_READABLE : 0) |
               (FD_ISSET(s, &writable) ? QUON_SOCKET_WRITABLE : 0);
    }
}

// With no connection waiting this returns QUON_SOCKET_INVALID and keeps the error, unlike the
// transfers, which have a value of their own for it.
QuonSocket Quon_SocketAccept(QuonSocket listener)
{
    for (;;) {
        int s = accept(static_cast<int>(listener), nullptr, nullptr);
        if (s < 0 && errno == EINTR) continue;
        if (s < 0) {
            keep_error();
            return QUON_SOCKET_INVALID;
        }
        int on = 1;
        // Linux does not pass the listener's O_NONBLOCK on to an accepted socket. TCP_NODELAY
        // sends small writes without waiting for earlier ones to be acknowledged.
        if (!set_non_blocking(s) || setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
            keep_error();
            close(s);
            return QUON_SOCKET_INVALID;
        }
        return s;
    }
}

long Quon_SocketReceive(QuonSocket socket, void *buffer, size_t size)
{
    for (;;) {
        ssize_t n = recv(static_cast<int>(socket), buffer, size, 0);
        // For a buffer that is not empty, 0 means the peer has closed its side.
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (would_block()) return QUON_SOCKET_AGAIN;
        keep_error();
        return -1;
    }
}

long Quon_SocketSend(QuonSocket socket, const void *data, size_t size)
{
    for (;;) {
        // MSG_NOSIGNAL makes a broken connection fail with EPIPE instead of raising SIGPIPE. Fewer
        // bytes than asked may go out; the count returned tells the caller where to go on.
        ssize_t n = send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (would_block()) return QUON_SOCKET_AGAIN;
        keep_error();
        return -1;
    }
}

void Quon_SocketClose(QuonSocket socket)
{
    if (socket >= 0) close(static_cast<int>(socket));
}
