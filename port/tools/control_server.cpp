#include "port/tools/control_server.h"

#include "platform/plat_env.h"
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
#include <cstring>

static struct {
    QuonSocket listener = QUON_SOCKET_INVALID;
    QuonSocket client = QUON_SOCKET_INVALID;
    char received[512];
    int count, position;
    // Replies the client's socket has not taken yet, from unsent_start on.
    char unsent[CONTROL_UNSENT_MAX];
    int unsent_start, unsent_count;
    uint64_t tick;
    bool step_pending;
    uint64_t last_pump_ms;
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
    const char *text = Plat_EnvGet("SKV_CONTROL_PORT");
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
        fprintf(stderr, "[control] could not listen on 127.0.0.1:%ld: %s\n", port, Quon_SocketError());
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
    g_server.unsent_start = g_server.unsent_count = 0;
    PortSetServerButtons(0);
}

// The program's own event handling runs at least every wait period, also while a busy
// client keeps every wait short: hotkeys, window changes and the controls editor answer as
// in play, and a quit (a signal among them) ends the program there as it does in play.
static void pump_events(bool timed_out)
{
    uint64_t now = SDL_GetTicks();
    if (!timed_out && now - g_server.last_pump_ms < CONTROL_WAIT_MS) return;
    g_server.last_pump_ms = now;
    PumpPlatformEvents();
}

// The events of those asked for that are ready, or -1 when waiting fails; a quit ends the program.
static int wait_for(QuonSocket socket, int events)
{
    for (;;) {
        int ready = Quon_SocketWait(socket, events, CONTROL_WAIT_MS);
        pump_events(ready == 0);
        if (ready != 0) return ready;
    }
}

int PortControlWait(intptr_t socket)
{
    return wait_for(socket, QUON_SOCKET_READABLE) > 0;
}

// Hands the socket as much of the unsent replies as it takes now; a failed send drops the client.
static void send_unsent(void)
{
    while (g_server.client != QUON_SOCKET_INVALID && g_server.unsent_count > 0) {
        long n = Quon_SocketSend(g_server.client, g_server.unsent + g_server.unsent_start,
                                 static_cast<size_t>(g_server.unsent_count));
        if (n == QUON_SOCKET_AGAIN) return;
        if (n <= 0) {
            drop_client();
            return;
        }
        g_server.unsent_start += static_cast<int>(n);
        g_server.unsent_count -= static_cast<int>(n);
    }
    g_server.unsent_start = 0;
}

// The frame never waits for a client to read: a reply that does not fit beside the unsent
// ones means the client has stopped reading, and it is dropped.
static void send_line(const char *line, int length)
{
    if (g_server.client == QUON_SOCKET_INVALID) return;
    if (g_server.unsent_count + length > CONTROL_UNSENT_MAX) {
        fputs("[control] client dropped: it does not read its replies\n", stderr);
        drop_client();
        return;
    }
    if (g_server.unsent_start + g_server.unsent_count + length > CONTROL_UNSENT_MAX) {
        memmove(g_server.unsent, g_server.unsent + g_server.unsent_start, static_cast<size_t>(g_server.unsent_count));
        g_server.unsent_start = 0;
    }
    memcpy(g_server.unsent + g_server.unsent_start + g_server.unsent_count, line, static_cast<size_t>(length));
    g_server.unsent_count += length;
    send_unsent();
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
    while (g_server.position == g_server.count) {
        int events = QUON_SOCKET_READABLE | (g_server.unsent_count > 0 ? QUON_SOCKET_WRITABLE : 0);
        int ready = wait_for(g_server.client, events);
        if (ready < 0) return -1;
        if (ready & QUON_SOCKET_WRITABLE) {
            send_unsent();
            if (g_server.client == QUON_SOCKET_INVALID) return -1;
        }
        if (!(ready & QUON_SOCKET_READABLE)) continue;
        long n = Quon_SocketReceive(g_server.client, g_server.received, sizeof g_server.received);
        if (n == QUON_SOCKET_AGAIN) continue;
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
