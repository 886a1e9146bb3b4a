#include "platform/plat_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

int Quon_SocketStartup(void)
{
    return 0;
}

QuonSocket Quon_SocketListenLoopback(uint16_t port, int backlog)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return QUON_SOCKET_INVALID;
    // Without this a restart on the same port fails while the last connection lingers.
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(s, backlog) != 0) {
        close(s);
        return QUON_SOCKET_INVALID;
    }
    return s;
}

int Quon_SocketWaitReadable(QuonSocket socket, int milliseconds)
{
    int s = static_cast<int>(socket);
    if (s < 0 || s >= FD_SETSIZE) return -1;
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval wait = {milliseconds / 1000, (milliseconds % 1000) * 1000};
        int n = select(s + 1, &readable, nullptr, nullptr, &wait);
        if (n >= 0) return n > 0 ? 1 : 0;
        if (errno != EINTR) return -1;
    }
}

QuonSocket Quon_SocketAccept(QuonSocket listener)
{
    for (;;) {
        int s = accept(static_cast<int>(listener), nullptr, nullptr);
        if (s >= 0) return s;
        if (errno != EINTR) return QUON_SOCKET_INVALID;
    }
}

long Quon_SocketReceive(QuonSocket socket, void *buffer, size_t size)
{
    for (;;) {
        ssize_t n = recv(static_cast<int>(socket), buffer, size, 0);
        if (n >= 0 || errno != EINTR) return n;
    }
}

long Quon_SocketSend(QuonSocket socket, const void *data, size_t size)
{
    for (;;) {
        ssize_t n = send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
        if (n >= 0 || errno != EINTR) return n;
    }
}

void Quon_SocketClose(QuonSocket socket)
{
    if (socket >= 0) close(static_cast<int>(socket));
}
