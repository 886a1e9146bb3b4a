// TCP sockets on Winsock 2.2.
#include "platform/plat_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/plat_win_text.h"

#include <climits>

// The error is kept at the failure, before a close or the caller's own calls overwrite it.
static DWORD g_last_error;

static void keep_error(void)
{
    g_last_error = static_cast<DWORD>(WSAGetLastError());
}

const char *Quon_SocketError(void)
{
    return g_last_error ? Plat_WinReason(g_last_error) : "";
}

int Quon_SocketStartup(void)
{
    static bool started;
    if (started) return 0;
    WSADATA data;
    if (int error = WSAStartup(MAKEWORD(2, 2), &data)) {
        g_last_error = static_cast<DWORD>(error);
        return -1;
    }
    if (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 2) {
        WSACleanup();
        g_last_error = WSAVERNOTSUPPORTED;
        return -1;
    }
    started = true;
    return 0;
}

static bool set_non_blocking(SOCKET s)
{
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}

QuonSocket Quon_SocketListenLoopback(uint16_t port, int backlog)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        keep_error();
        return QUON_SOCKET_INVALID;
    }
    // On Windows SO_REUSEADDR would let a second listener take a port in use: the port is
    // kept to this socket alone instead, so a taken port fails as on Linux.
    BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&on), sizeof on);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Non-blocking, so a connection that vanishes between the wait and the accept cannot hang it.
    if (bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(s, backlog) != 0 ||
        !set_non_blocking(s)) {
        keep_error();
        closesocket(s);
        return QUON_SOCKET_INVALID;
    }
    return static_cast<QuonSocket>(s);
}

int Quon_SocketWait(QuonSocket socket, int events, int milliseconds)
{
    if (socket == QUON_SOCKET_INVALID) {
        g_last_error = WSAENOTSOCK;
        return -1;
    }
    SOCKET s = static_cast<SOCKET>(socket);
    for (;;) {
        fd_set readable, writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        if (events & QUON_SOCKET_READABLE) FD_SET(s, &readable);
        if (events & QUON_SOCKET_WRITABLE) FD_SET(s, &writable);
        timeval wait = {milliseconds / 1000, (milliseconds % 1000) * 1000};
        // The first argument is ignored by Winsock.
        int n = select(0, &readable, &writable, nullptr, &wait);
        if (n == SOCKET_ERROR && WSAGetLastError() == WSAEINTR) continue;
        if (n == SOCKET_ERROR) {
            keep_error();
            return -1;
        }
        if (n == 0) return 0;
        return (FD_ISSET(s, &readable) ? QUON_SOCKET_READABLE : 0) |
               (FD_ISSET(s, &writable) ? QUON_SOCKET_WRITABLE : 0);
    }
}

QuonSocket Quon_SocketAccept(QuonSocket listener)
{
    for (;;) {
        SOCKET s = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
        if (s == INVALID_SOCKET && WSAGetLastError() == WSAEINTR) continue;
        if (s == INVALID_SOCKET) {
            keep_error();
            return QUON_SOCKET_INVALID;
        }
        BOOL on = TRUE;
        if (!set_non_blocking(s) ||
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on) != 0) {
            keep_error();
            closesocket(s);
            return QUON_SOCKET_INVALID;
        }
        return static_cast<QuonSocket>(s);
    }
}

static int length_of(size_t size)
{
    return size < INT_MAX ? static_cast<int>(size) : INT_MAX;
}

// What a failed receive or send means to the caller.
static long failure(void)
{
    if (WSAGetLastError() == WSAEWOULDBLOCK) return QUON_SOCKET_AGAIN;
    keep_error();
    return -1;
}

long Quon_SocketReceive(QuonSocket socket, void *buffer, size_t size)
{
    for (;;) {
        int n = recv(static_cast<SOCKET>(socket), static_cast<char *>(buffer), length_of(size), 0);
        if (n >= 0) return n;
        if (WSAGetLastError() != WSAEINTR) return failure();
    }
}

// Windows raises no signal for a vanished peer: the send fails.
long Quon_SocketSend(QuonSocket socket, const void *data, size_t size)
{
    for (;;) {
        int n = send(static_cast<SOCKET>(socket), static_cast<const char *>(data), length_of(size), 0);
        if (n >= 0) return n;
        if (WSAGetLastError() != WSAEINTR) return failure();
    }
}

void Quon_SocketClose(QuonSocket socket)
{
    if (socket != QUON_SOCKET_INVALID) closesocket(static_cast<SOCKET>(socket));
}
