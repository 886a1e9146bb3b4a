#pragma once
// TCP sockets in the shape the control server expects of Winsock: start-up, socket,
// bind, listen, select, accept, receive, send, close. Only Quon_SocketWait waits, and no
// longer than its time-out; interrupted calls are retried.
#include <cstddef>
#include <cstdint>

typedef intptr_t QuonSocket;
constexpr QuonSocket QUON_SOCKET_INVALID = -1;
// Wait events, and what Quon_SocketWait finds ready.
constexpr int QUON_SOCKET_READABLE = 1, QUON_SOCKET_WRITABLE = 2;
// A receive or send that could not take or give a byte without waiting.
constexpr long QUON_SOCKET_AGAIN = -2;

// 0, or -1 when the socket library cannot start.
int Quon_SocketStartup(void);
// A TCP socket listening on 127.0.0.1 at the port, the address reusable; invalid on failure.
QuonSocket Quon_SocketListenLoopback(uint16_t port, int backlog);
// The events of those asked for that are ready, 0 after the time-out, -1 on error.
int Quon_SocketWait(QuonSocket socket, int events, int milliseconds);
// The next waiting connection, with Nagle's delay off so small replies leave at once;
// invalid when none is waiting or accepting fails.
QuonSocket Quon_SocketAccept(QuonSocket listener);
// Bytes received, 0 when the peer closed, QUON_SOCKET_AGAIN when nothing is there, -1 on error.
long Quon_SocketReceive(QuonSocket socket, void *buffer, size_t size);
// Bytes sent, QUON_SOCKET_AGAIN when the socket's buffer is full, -1 on error; a vanished
// peer never raises a signal.
long Quon_SocketSend(QuonSocket socket, const void *data, size_t size);
void Quon_SocketClose(QuonSocket socket);
// Why the last call here that failed did, in the system's words; empty before any failure.
const char *Quon_SocketError(void);
