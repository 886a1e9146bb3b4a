// The control server's sockets on each system's own library: a port another listener has is
// refused, and on Winsock a connection never blocks and a reset is seen.
#include "platform/plat_socket.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/plat_win_text.h"
// Winsock's getsockname takes a pointer to int for the size, so port_of can use one type name on
// both systems.
typedef int socklen_t;
#else
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

// The system's words for a port in use.
static std::string in_use(void)
{
#ifdef _WIN32
    return Plat_WinReason(WSAEADDRINUSE);
#else
    return strerror(EADDRINUSE);
#endif
}

// The port the system gave a listener asked for port 0.
static uint16_t port_of(QuonSocket listener)
{
    sockaddr_in a = {};
    socklen_t size = sizeof a;
    // decltype only names the type that socket returns, int or SOCKET, without calling it. If
    // getsockname fails, the address stays zero and the result is port 0, which the first test
    // checks for.
    getsockname(static_cast<decltype(socket(0, 0, 0))>(listener), reinterpret_cast<sockaddr *>(&a), &size);
    return ntohs(a.sin_port);
}

TEST(Sockets, APortAnotherListenerHasIsRefusedUntilItIsClosed)
{
    ASSERT_EQ(Quon_SocketStartup(), 0);
    // Port 0 lets the system pick a free port, so the test doesn't depend on a fixed number being
    // unused.
    QuonSocket first = Quon_SocketListenLoopback(0, 1);
    ASSERT_NE(first, QUON_SOCKET_INVALID);
    uint16_t port = port_of(first);
    ASSERT_NE(port, 0);
    EXPECT_EQ(Quon_SocketListenLoopback(port, 1), QUON_SOCKET_INVALID) << "two servers on one port";
    EXPECT_EQ(Quon_SocketError(), in_use());
    Quon_SocketClose(first);
    // The first listener never accepted a connection, so closing it leaves no old connection
    // holding the port.
    QuonSocket again = Quon_SocketListenLoopback(port, 1);
    EXPECT_NE(again, QUON_SOCKET_INVALID) << "a restart on the same port";
    Quon_SocketClose(again);
}

#ifdef _WIN32
// A client that sends "x" and then resets the connection, as a tool killed mid-request would.
static SOCKET connect_to(uint16_t port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    int small = 4096;
    // A small receive buffer lets the test's send loop fill the connection soon. It is set before
    // connect so that it already applies while the connection is set up.
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char *>(&small), sizeof small);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    return s;
}

static void reset(SOCKET s)
{
    // Linger switched on with a time of 0 makes closesocket send a reset instead of closing in the
    // orderly way.
    linger now = {1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&now), sizeof now);
    closesocket(s);
}

TEST(Sockets, AWinsockConnectionNeverBlocksAndSendsSmallRepliesAtOnce)
{
    ASSERT_EQ(Quon_SocketStartup(), 0);
    QuonSocket listener = Quon_SocketListenLoopback(0, 1);
    ASSERT_NE(listener, QUON_SOCKET_INVALID);
    EXPECT_EQ(Quon_SocketAccept(listener), QUON_SOCKET_INVALID) << "nobody is waiting";
    SOCKET client = connect_to(port_of(listener));
    // A listener turns readable once a connection is waiting, so the accept below doesn't come too
    // early.
    ASSERT_EQ(Quon_SocketWait(listener, QUON_SOCKET_READABLE, 2000), QUON_SOCKET_READABLE);
    QuonSocket s = Quon_SocketAccept(listener);
    ASSERT_NE(s, QUON_SOCKET_INVALID);
    BOOL nagle_off = FALSE;
    int length = sizeof nagle_off;
    getsockopt(static_cast<SOCKET>(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char *>(&nagle_off), &length);
    EXPECT_TRUE(nagle_off) << "a second small reply would wait for the first one's acknowledgement";
    char buffer[4096] = {};
    EXPECT_EQ(Quon_SocketReceive(s, buffer, sizeof buffer), QUON_SOCKET_AGAIN);
    // Only the ready part of the requested mask comes back: there is room to send, but nothing has
    // arrived to read.
    EXPECT_EQ(Quon_SocketWait(s, QUON_SOCKET_READABLE | QUON_SOCKET_WRITABLE, 0), QUON_SOCKET_WRITABLE);
    long n;
    // The client doesn't read, so its receive buffer and then the sender's own buffer fill up. The
    // loop ends because a full socket returns at once instead of blocking.
    while ((n = Quon_SocketSend(s, buffer, sizeof buffer)) > 0) {}
    EXPECT_EQ(n, QUON_SOCKET_AGAIN) << "a full socket";
    EXPECT_EQ(send(client, "x", 1, 0), 1);
    EXPECT_EQ(Quon_SocketWait(s, QUON_SOCKET_READABLE, 2000), QUON_SOCKET_READABLE);
    // Taking the one byte empties the receive side, so the next readable state can only come from
    // the reset.
    EXPECT_EQ(Quon_SocketReceive(s, buffer, sizeof buffer), 1);
    reset(client);
    EXPECT_EQ(Quon_SocketWait(s, QUON_SOCKET_READABLE, 2000), QUON_SOCKET_READABLE) << "a reset is seen";
    EXPECT_EQ(Quon_SocketSend(s, buffer, 1), -1);
    Quon_SocketClose(s);
    Quon_SocketClose(listener);
}
#endif
