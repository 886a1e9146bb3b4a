#include "port/tools/control_server.h"

#include "platform/plat_socket.h"
#include "platform/sdl3_video.h"
#include "port/input.h"
#include "port/tools/control_reply.h"
#include "port/tools/control_request.h"
#include "port/tools/game_view.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

static struct {
    QuonSocket listener = QUON_SOCKET_INVALID;
    QuonSocket client = QUON_SOCKET_INVALID;
    char received[512];
    int count, position;
    uint64_t tick;
    bool step_pending;
} g_server;

static bool parse_port(const char *text, long *port)
{
    char *end;
    errno = 0;
    *port = strtol(text, &end, 10);
    return end != text && *end == 0 && errno == 0 && *port >= 1 && *port <= 65535;
}

int PortControlStart(void)
{
    const char *text = getenv("SKV_CONTROL_PORT");
    if (!text || !*text) return 0;
    long port;
    if (!parse_port(text, &port)) {
        fputs("[control] SKV_CONTROL_PORT must be between 1 and 65535\n", stderr);
        return -1;
    }
    if (Quon_SocketStartup() != 0) {
        fputs("[control] Winsock startup failed\n", stderr);
        return -1;
    }
    QuonSocket listener = Quon_SocketListenLoopback(static_cast<uint16_t>(port), 1);
    if (listener == QUON_SOCKET_INVALID) {
        fprintf(stderr, "[control] could not listen on 127.0.0.1:%ld\n", port);
        return -1;
    }
    g_server.listener = listener;
    fprintf(stderr, "[control] listening on 127.0.0.1:%ld\n", port);
    return 0;
}

int PortControlListening(void)
{
    return g_server.listener != QUON_SOCKET_INVALID;
}

// A lost client leaves nothing behind: no bytes for the next one, no buttons held.
static void drop_client(void)
{
    Quon_SocketClose(g_server.client);
    g_server.client = QUON_SOCKET_INVALID;
    g_server.count = g_server.position = 0;
    PortSetServerButtons(0);
}

static bool quit_requested(void)
{
    SDL_PumpEvents();
    return SDL_HasEvent(SDL_EVENT_QUIT) || Quon_VideoQuitRequested();
}

// A silent client or an empty port still keeps the window answering, and a quit ends the program.
int PortControlWait(intptr_t socket)
{
    for (;;) {
        int ready = Quon_SocketWaitReadable(socket, CONTROL_WAIT_MS);
        if (ready != 0) return ready > 0;
        if (quit_requested()) exit(0);
    }
}

static void send_line(const char *line, int length)
{
    int sent = 0;
    while (g_server.client != QUON_SOCKET_INVALID && sent < length) {
        long n = Quon_SocketSend(g_server.client, line + sent, static_cast<size_t>(length - sent));
        if (n <= 0)
            drop_client();
        else
            sent += static_cast<int>(n);
    }
}

void PortControlSendState(void)
{
    char reply[CONTROL_REPLY_SIZE];
    send_line(reply, PortControlStateReply(reply, g_server.tick, PortGame.player, *PortGame.attract, PortGame.shapes));
}

static void send_error(const char *error)
{
    char reply[CONTROL_REPLY_SIZE];
    send_line(reply, PortControlErrorReply(reply, error, g_server.tick));
}

// The next byte from the client; -1 once it is lost.
static int next_byte(void)
{
    if (g_server.position == g_server.count) {
        long n = PortControlWait(g_server.client) ? Quon_SocketReceive(g_server.client, g_server.received, 512) : -1;
        if (n <= 0) return -1;
        g_server.count = static_cast<int>(n);
        g_server.position = 0;
    }
    return static_cast<uint8_t>(g_server.received[g_server.position++]);
}

// A line too long or holding a NUL byte comes back empty, so it is refused whole.
static bool take_line(char line[CONTROL_LINE_MAX + 1])
{
    int length = 0;
    bool refused = false;
    for (int c; (c = next_byte()) != '\n';) {
        if (c < 0) return false;
        if (c == 0 || length == CONTROL_LINE_MAX) refused = true;
        if (!refused) line[length++] = static_cast<char>(c);
    }
    line[refused ? 0 : length] = 0;
    return true;
}

// Answers requests until one steps the frame it names.
static void serve(void)
{
    char line[CONTROL_LINE_MAX + 1];
    for (;;) {
        if (g_server.client == QUON_SOCKET_INVALID) {
            if (!PortControlWait(g_server.listener)) {
                fputs("[control] listener failed\n", stderr);
                exit(1);
            }
            g_server.client = Quon_SocketAccept(g_server.listener);
            continue;
        }
        if (!take_line(line)) {
            drop_client();
            continue;
        }
        ControlRequest request;
        int command = PortControlParse(line, &request);
        if (command == CONTROL_OBSERVE) {
            PortControlSendState();
        } else if (command == CONTROL_STEP && request.tick == g_server.tick) {
            PortSetServerButtons(request.buttons);
            g_server.step_pending = true;
            return;
        } else {
            send_error(command == CONTROL_STEP ? "stale_tick" : "bad_request");
        }
    }
}

void PortControlPoll(void)
{
    if (g_server.listener == QUON_SOCKET_INVALID) return;
    if (g_server.step_pending) {
        g_server.step_pending = false;
        g_server.tick++;
        PortControlSendState();
    }
    serve();
}
