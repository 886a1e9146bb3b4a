// The line client over BSD sockets or Winsock, which differ here only in names, in how a
// receive's time limit is given and in a signal a vanished server raises on POSIX alone.
#include "tests/support/loopback_client.h"

#include <chrono>
#include <thread>
#ifdef _WIN32
#include <winsock2.h>

// Winsock has no such flag; 0 changes nothing in a send, so request can pass the same name on both
// systems.
#define MSG_NOSIGNAL 0
typedef SOCKET Native;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

typedef int Native;
#endif

// Winsock must be started before the first socket is made. A success is remembered for later
// clients; after a failure the next connect_to tries again.
static bool start_sockets(void)
{
#ifdef _WIN32
    static bool started;
    WSADATA data;
    if (!started) started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    return started;
#else
    return true;
#endif
}

static void close_socket(intptr_t s)
{
#ifdef _WIN32
    closesocket(static_cast<Native>(s));
#else
    close(static_cast<Native>(s));
#endif
}

// Winsock takes the limit as a DWORD of milliseconds, POSIX as a timeval: 30 seconds are 30000
// there and {30, 0} here.
static void limit_receive(intptr_t s, int seconds)
{
#ifdef _WIN32
    DWORD limit = static_cast<DWORD>(seconds) * 1000;
#else
    timeval limit = {seconds, 0};
#endif
    setsockopt(static_cast<Native>(s), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&limit), sizeof limit);
}

bool LoopbackClient::connect_to(int port, int seconds)
{
    if (!start_sockets()) return false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    while (std::chrono::steady_clock::now() < end) {
        // A new socket for each try, since POSIX leaves a socket's state unspecified after a
        // failed connect.
        Native s = ::socket(AF_INET, SOCK_STREAM, 0);
        socket = static_cast<intptr_t>(s);
        if (connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
            limit_receive(socket, 30);
            return true;
        }
        close_socket(socket);
        // Back to -1, so that the destructor does not close the same socket again when no later
        // try succeeds.
        socket = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string LoopbackClient::request(const std::string &line)
{
    if (send(static_cast<Native>(socket), line.data(), static_cast<int>(line.size()), MSG_NOSIGNAL) !=
        static_cast<int>(line.size()))
        return "";
    // A reply may come in several pieces, so the loop gathers them until a line end is there; one
    // already in `pending` is answered without a receive.
    while (pending.find('\n') == std::string::npos) {
        char buffer[4096];
        int n = static_cast<int>(recv(static_cast<Native>(socket), buffer, sizeof buffer, 0));
        // 0 means the server closed the connection, a negative number an error or the time limit.
        if (n <= 0) return "";
        pending.append(buffer, static_cast<size_t>(n));
    }
    // The line end belongs to the reply: "ok\nne" gives "ok\n" and leaves "ne" for the next
    // request.
    std::string reply = pending.substr(0, pending.find('\n') + 1);
    pending.erase(0, reply.size());
    return reply;
}

LoopbackClient::~LoopbackClient()
{
    if (socket >= 0) close_socket(socket);
}
