#pragma once
// TCP sockets in the shape the control server expects of Winsock: start-up, socket,
// bind, listen, select, accept, receive, send, close. Blocking sockets; interrupted
// calls are retried.
#include <cstddef>
#include <cstdint>

typedef intptr_t QuonSocket;
constexpr QuonSocket QUON_SOCKET_INVALID = -1;

// 0, or -1 when the socket library cannot start.
int Quon_SocketStartup(void);
// A TCP socket listening on 127.0.0.1 at the port, the address reusable; invalid on failure.
QuonSocket Quon_SocketListenLoopback(uint16_t port, int backlog);
// 1 readable, 0 time-out, -1 error.
int Quon_SocketWaitReadable(QuonSocket socket, int milliseconds);
QuonSocket Quon_SocketAccept(QuonSocket listener);
// Bytes received, 0 when the peer closed, -1 on error.
long Quon_SocketReceive(QuonSocket socket, void *buffer, size_t size);
// Bytes sent, -1 on error; a vanished peer never raises a signal.
long Quon_SocketSend(QuonSocket socket, const void *data, size_t size);
void Quon_SocketClose(QuonSocket socket);
