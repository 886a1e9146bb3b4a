#pragma once
// A client of a server on 127.0.0.1 that answers each request line with a line, as the
// control server does. Every wait is bounded, so a fault fails a test instead of hanging it.
#include <cstdint>
#include <string>

struct LoopbackClient {
    intptr_t socket = -1;
    std::string pending;
    // Connects while the server starts up, trying for up to the seconds given; false when it
    // never listened.
    bool connect_to(int port, int seconds);
    // The reply to one request line, "" when none came within 30 seconds or the server left.
    std::string request(const std::string &line);
    LoopbackClient() = default;
    LoopbackClient(const LoopbackClient &) = delete;
    LoopbackClient &operator=(const LoopbackClient &) = delete;
    ~LoopbackClient();
};
