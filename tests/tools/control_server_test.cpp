// The server in this process, polled as the frame hook would, with a loopback client.
#include "game/play/player.h"
#include "platform/plat_socket.h"
#include "platform/sdl3_video.h"
#include "port/board_memory.h"
#include "port/input.h"
#include "port/tools/control_server.h"
#include "port/tools/game_view.h"
#include "port/tools/runahead.h"
#include "tests/support/reasons.h"
#include "tests/support/run_program.h"
#include "tests/support/setting_blanks.h"
#include "tests/tools/fake_tools.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

// The client's calls under their Winsock names.
static int close_socket(int fd)
{
    return closesocket(static_cast<SOCKET>(fd));
}
static int poll(pollfd *fds, unsigned long count, int milliseconds)
{
    return WSAPoll(fds, count, milliseconds);
}
static bool would_block(void)
{
    return WSAGetLastError() == WSAEWOULDBLOCK;
}
static void set_nonblocking(int fd)
{
    // Lasts for the life of the socket, unlike MSG_DONTWAIT, which holds for a single send.
    u_long on = 1;
    ioctlsocket(static_cast<SOCKET>(fd), FIONBIO, &on);
}
// Winsock has neither flag: as 0 they add nothing to a send, and set_nonblocking does the work of
// the second.
#define MSG_NOSIGNAL 0
#define MSG_DONTWAIT 0
// Socket handles are multiples of four, and run higher than descriptors do.
static const int k_handles = 1 << 16;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

static int close_socket(int fd)
{
    return close(fd);
}
static bool would_block(void)
{
    return errno == EAGAIN;
}
static void set_nonblocking(int) {} // each send says MSG_DONTWAIT
static const int k_handles = 1024;
#endif

// A blocking loopback client that keeps what it has read beyond a line for the next call. Its
// connect succeeds as soon as the listening socket queues it, before the server accepts it in
// PortControlPoll, so a test can send first and poll afterwards in one thread.
class Client {
  public:
    // A receive buffer given makes the kernel hold little of what the client leaves unread.
    explicit Client(int port, int receive_buffer = 0)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        // Set before connect, so that the connection opens with the small window.
        if (receive_buffer)
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char *>(&receive_buffer),
                       sizeof receive_buffer);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    }
    ~Client()
    {
        close_socket(fd);
    }
    void send(const std::string &text) const
    {
        // On POSIX, a send to a closed connection without MSG_NOSIGNAL would raise SIGPIPE and end
        // the whole test program.
        ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    }
    // The next reply line, or "" when none comes within the time.
    std::string line(int milliseconds = 2000)
    {
        for (;;) {
            // Buffered lines are handed out before the socket is read. A wait that runs out leaves
            // a half-received line in the buffer, and the time applies to each read, so a line in
            // several pieces may take longer.
            size_t end = buffer.find('\n');
            if (end != std::string::npos) {
                std::string l = buffer.substr(0, end + 1);
                buffer.erase(0, end + 1);
                return l;
            }
            pollfd p = {};
            p.fd = fd;
            p.events = POLLIN;
            char chunk[4096];
            ssize_t n;
            if (poll(&p, 1, milliseconds) <= 0 || (n = recv(fd, chunk, sizeof chunk, 0)) <= 0) return "";
            buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    // Closed with a reset, so a server stuck sending to it is let go.
    void reset(void)
    {
        // Linger on with zero seconds makes the close drop unsent data and send a reset instead of
        // an orderly end.
        linger off = {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&off), sizeof off);
        close_socket(fd);
        // Keeps the destructor from closing a number that a later socket may have been given.
        fd = -1;
    }
    int fd;
    std::string buffer;
};

// Lets the server go when the test has not finished in time: the held client is reset and
// the rescue (a client stepping the frame) runs, so a server held by a client fails the test
// instead of hanging it.
class Watchdog {
  public:
    Watchdog(Client &held, std::function<void()> rescue)
        : client(held), rescue(std::move(rescue)), thread([this] { watch(); })
    {
    }
    ~Watchdog()
    {
        // A std::thread still joinable when destroyed would end the program; after a finish() by
        // the test itself this one finds it joined already.
        finish();
    }
    // True when the time ran out.
    bool finish(void)
    {
        {
            // Set under the lock, so the change cannot fall between the watcher's check of done
            // and its sleep, where the wake-up would be lost.
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        woken.notify_all();
        if (thread.joinable()) thread.join();
        return fired;
    }

  private:
    void watch(void)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The result is done itself, so a finish() before the wait began ends it at once, and a
        // stray wake-up does not.
        if (woken.wait_for(lock, std::chrono::seconds(20), [this] { return done; })) return;
        // The lock is held from here to the end, so a finish() called now waits until the rescue
        // has run.
        fired = true;
        client.reset();
        rescue();
    }
    Client &client;
    std::function<void()> rescue;
    std::mutex mutex;
    std::condition_variable woken;
    bool done = false, fired = false;
    // Declared last, so constructed last: watch() may run at once and needs the mutex, the
    // condition and done in place.
    std::thread thread;
};

static std::string step(uint64_t tick, const std::string &buttons = "")
{
    return "{\"cmd\":\"step\",\"tick\":" + std::to_string(tick) + ",\"buttons\":[" + buttons + "]}\n";
}

static const std::string k_observe = "{\"cmd\":\"observe\"}\n";

static std::string state_head(uint64_t tick)
{
    // Stops after the tick; the closing comma keeps tick 1 from matching 12.
    return "{\"version\":1,\"ok\":true,\"tick\":" + std::to_string(tick) + ",";
}

static std::string error(const char *name, uint64_t tick)
{
    return std::string("{\"version\":1,\"ok\":false,\"error\":\"") + name + "\",\"tick\":" + std::to_string(tick) +
           "}\n";
}

static PlayerRecord g_player;
static uint8_t g_attract;

// One server is started for the whole suite and serves the tests in turn, so the tick carries on
// from test to test. PortControlPoll returns once a step has been accepted; a test that polled
// without sending one would go on waiting. The reply to that step is sent by the following poll,
// when its frame is over.
class ControlServer : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        port = FreeLoopbackPort();
        setenv("SKV_CONTROL_PORT", (" +" + std::to_string(port)).c_str(), 1);
        testing::internal::CaptureStderr();
        ASSERT_EQ(PortControlStart(), 0);
        ASSERT_EQ(testing::internal::GetCapturedStderr(),
                  "[control] listening on 127.0.0.1:" + std::to_string(port) + "\n");
        g_player.state = 4;
        g_player.sub_state = 20;
        g_player.active_piece = KIND_O;
        // The server reads the game through these pointers, so a reply shows g_player as it stands
        // when the reply is made.
        PortGame = {nullptr, {}, &g_player, &g_attract, &PieceShapeTable};
    }
    // The tick the next step must carry: every step accepted so far.
    static uint64_t next_tick(void)
    {
        return accepted;
    }
    // Steps are accepted in order, one per poll.
    static std::string accept_step(const std::string &buttons = "")
    {
        // Counted when the text is built, not when it is sent: with accepted at 7 it returns a
        // step for tick 7 and leaves 8. A step built must therefore be sent, in order, and a test
        // reads next_tick() before building it.
        return step(accepted++, buttons);
    }
    static inline int port;
    static inline uint64_t accepted;
};

TEST_F(ControlServer, ObserveAnswersAtOnceAndAStepsReplyComesAfterItsFrame)
{
    Client c(port);
    uint64_t t = next_tick();
    // The poll answers the observe, takes the step and returns, with that step's reply still owed.
    c.send(k_observe + accept_step());
    PortControlPoll();
    std::string first = c.line();
    EXPECT_EQ(first.substr(0, state_head(t).size()), state_head(t)) << first;
    EXPECT_NE(first.find("\"phase\":\"active\""), std::string::npos) << "read from the bound record";
    EXPECT_EQ(c.line(100), "") << "the step's reply waits for its frame";
    // The next poll sends the owed reply first, then needs a step of its own to return.
    c.send(accept_step());
    PortControlPoll();
    std::string after = c.line();
    EXPECT_EQ(after.substr(0, state_head(t + 1).size()), state_head(t + 1)) << after;
}

TEST_F(ControlServer, WrongTicksAndBadLinesGetErrorsAndChangeNothing)
{
    Client c(port);
    uint64_t t = next_tick();
    // The last of the five lines alone is valid: it carries tick t, so it is accepted only if the
    // four before it did not move the count. At t = 0, t - 1 wraps to 18446744073709551615, which
    // is just as wrong.
    c.send(step(t + 5) + step(t - 1) + "hello\n" + "{\"cmd\":\"step\",\"tick\":" + std::to_string(t) +
           ",\"buttons\":[\"test\"]}\n" + accept_step());
    PortControlPoll();
    EXPECT_EQ(c.line(), error("stale_tick", t));
    EXPECT_EQ(c.line(), error("stale_tick", t));
    EXPECT_EQ(c.line(), error("bad_request", t));
    EXPECT_EQ(c.line(), error("bad_request", t));
    EXPECT_EQ(c.line(100), "");
}

TEST_F(ControlServer, SeveralRequestsInOneSegmentAreAnsweredInTurnAcrossFrames)
{
    Client c(port);
    uint64_t t = next_tick();
    std::string first = accept_step(), second = accept_step();
    // The first poll answers the observe and stops at the first step. The second sends that step's
    // reply, answers the next observe at t + 1, finds step(t) now stale and stops at the second
    // step. The last observe waits for the third poll, which needs one more step to return.
    c.send(k_observe + first + k_observe + step(t) + second + k_observe);
    PortControlPoll();
    EXPECT_EQ(c.line().substr(0, state_head(t).size()), state_head(t));
    EXPECT_EQ(c.line(100), "") << "the requests after a step wait for the next frame";
    PortControlPoll();
    EXPECT_EQ(c.line().substr(0, state_head(t + 1).size()), state_head(t + 1)) << "the first step's reply";
    EXPECT_EQ(c.line().substr(0, state_head(t + 1).size()), state_head(t + 1)) << "the observe";
    EXPECT_EQ(c.line(), error("stale_tick", t + 1));
    EXPECT_EQ(c.line(100), "");
    c.send(accept_step());
    PortControlPoll();
    EXPECT_EQ(c.line().substr(0, state_head(t + 2).size()), state_head(t + 2)) << "the second step's reply";
    EXPECT_EQ(c.line().substr(0, state_head(t + 2).size()), state_head(t + 2)) << "the observe left over";
}

TEST_F(ControlServer, LineLengthsNulBytesAndLineEnds)
{
    Client c(port);
    uint64_t t = next_tick();
    std::string observe = "{\"cmd\":\"observe\"}";
    // The request is 17 characters, so 494 blanks bring it to 511 and one more to 512. Trailing
    // blanks are allowed in a request, so the length alone decides.
    std::string at_limit = observe + std::string(511 - observe.size(), ' ') + "\n";
    std::string over = observe + std::string(512 - observe.size(), ' ') + "\n";
    // Far past the limit, yet it must earn a single error: the rest is skipped up to its newline.
    std::string huge = std::string(3000, 'x') + "\n";
    c.send(at_limit + over + huge + std::string("{\"cmd\":\"ob\0serve\"}\n", 20) + "\n" + observe + "\r\n" +
           accept_step());
    PortControlPoll();
    EXPECT_EQ(c.line().substr(0, state_head(t).size()), state_head(t)) << "511 characters";
    EXPECT_EQ(c.line(), error("bad_request", t)) << "512 characters";
    EXPECT_EQ(c.line(), error("bad_request", t)) << "3000 characters";
    EXPECT_EQ(c.line(), error("bad_request", t)) << "a NUL byte";
    EXPECT_EQ(c.line(), error("bad_request", t)) << "an empty line";
    EXPECT_EQ(c.line().substr(0, state_head(t).size()), state_head(t)) << "CR LF";
    EXPECT_EQ(c.line(100), "");
}

TEST_F(ControlServer, ALineSplitAcrossWritesAndFramesIsPutTogether)
{
    Client c(port);
    uint64_t t = next_tick();
    std::string s = accept_step();
    // The pieces cut the observe and the step in the middle, 150 ms apart so that they arrive
    // separately. The poll has to keep waiting on half a line, and the ten characters after the
    // step must be kept for the next frame.
    std::thread writer([&] {
        for (std::string piece : {std::string("{\"cmd\":\"obs"), std::string("erve\"}\n") + s.substr(0, 9),
                                  s.substr(9) + "{\"cmd\":\"ob"}) {
            c.send(piece);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    });
    PortControlPoll();
    // The third piece must be out before the rest of its line is sent below.
    writer.join();
    EXPECT_EQ(c.line().substr(0, state_head(t).size()), state_head(t));
    c.send("serve\"}\n" + accept_step());
    PortControlPoll();
    EXPECT_EQ(c.line().substr(0, state_head(t + 1).size()), state_head(t + 1)) << "the step's reply";
    EXPECT_EQ(c.line().substr(0, state_head(t + 1).size()), state_head(t + 1)) << "the observe split over frames";
}

TEST_F(ControlServer, ButtonsReachPlayerOneAndTheStartAndCoinByte)
{
    Client c(port);
    c.send(accept_step("\"up\",\"a\",\"start\",\"coin\""));
    PortControlPoll();
    PortInputPoll();
    // A pressed button is a 0 bit: up 0x01 and a 0x10 make 0x11, stored inverted as 0xEE. Start
    // and coin, 0x100 and 0x1000, give the same pattern from the byte above.
    EXPECT_EQ(*static_cast<uint8_t *>(PortBoardToHost(BOARD_INPUT_P1)), 0xEE);
    EXPECT_EQ(*static_cast<uint8_t *>(PortBoardToHost(BOARD_INPUT_COINS)), 0xEE);
    EXPECT_EQ(*static_cast<uint8_t *>(PortBoardToHost(BOARD_INPUT_P2)), 0xFF);
    c.send(accept_step());
    PortControlPoll();
    PortInputPoll();
    EXPECT_EQ(*static_cast<uint8_t *>(PortBoardToHost(BOARD_INPUT_P1)), 0xFF);
    EXPECT_EQ(*static_cast<uint8_t *>(PortBoardToHost(BOARD_INPUT_COINS)), 0xFF);
}

TEST_F(ControlServer, AClientThatLeavesMidStepHandsTheTickToTheNextOne)
{
    uint64_t t = next_tick();
    {
        Client gone(port);
        gone.send(accept_step("\"left\""));
        PortControlPoll();
    }
    Client next(port);
    // The frame of the lost client still counted, so the observe reads t + 1. The reply that
    // client was owed must not come to this one, which gets a single line.
    next.send(k_observe + accept_step());
    PortControlPoll();
    EXPECT_EQ(next.line().substr(0, state_head(t + 1).size()), state_head(t + 1));
    EXPECT_EQ(next.line(100), "");
}

TEST_F(ControlServer, AClientThatNeverReadsIsDroppedAndTheNextOneIsServed)
{
    uint64_t t = next_tick();
    // The deaf client connects first and is served first. The other waits in the queue with its
    // requests already sent, and its step is what lets the poll return after the drop.
    Client deaf(port, 4096), next(port);
    next.send(k_observe + accept_step());
    std::string lines;
    for (int i = 0; i < 1000; i++) lines += k_observe;
    // Floods until the server lets go of it; a server that never does is let go by a reset.
    bool held = false;
    set_nonblocking(deaf.fd);
    std::thread flood([&] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            if (std::chrono::steady_clock::now() > until) {
                held = true;
                deaf.reset();
                return;
            }
            // A send may take part of the text and the next starts it over; a line broken this way
            // still earns a reply, an error, so the replies keep piling up.
            if (::send(deaf.fd, lines.data(), lines.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) continue;
            if (!would_block()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    testing::internal::CaptureStderr();
    PortControlPoll();
    std::string err = testing::internal::GetCapturedStderr();
    flood.join();
    EXPECT_FALSE(held) << "the server waited for a client that does not read";
    EXPECT_EQ(err, "[control] client dropped: it does not read its replies\n");
    EXPECT_EQ(next.line().substr(0, state_head(t).size()), state_head(t));
}

// The server's end of a client's connection, found among this process's descriptors.
static int server_side(const Client &c)
{
    sockaddr_in mine = {}, peer = {};
    socklen_t size = sizeof mine;
    // The system gives the client a port of its own; the server's end is the descriptor whose peer
    // has that port.
    getsockname(c.fd, reinterpret_cast<sockaddr *>(&mine), &size);
    for (int fd = 0; fd < k_handles; fd++) {
        size = sizeof peer;
        if (fd != c.fd && getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) == 0 &&
            peer.sin_port == mine.sin_port)
            return fd;
    }
    return -1;
}

TEST_F(ControlServer, RepliesASlowReaderLeavesWaitingReachItInOrder)
{
    uint64_t t = next_tick();
    Client slow(port, 4096);
    // The step makes the server accept the connection, whose descriptor must exist before
    // server_side() can find it.
    slow.send(accept_step());
    PortControlPoll();
    // A small socket buffer, so that most of the replies wait in the server.
    int server = server_side(slow), small = 4096;
    ASSERT_GE(server, 0);
    setsockopt(server, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char *>(&small), sizeof small);
    const int observes = 200;
    std::string lines;
    for (int i = 0; i < observes; i++) lines += k_observe;
    // The step comes after the 200 observes, so the poll gets to it only by storing the replies
    // that the small buffers do not take.
    slow.send(lines + accept_step());
    {
        // If the poll hangs on sending, the watchdog resets the slow client and a new one sends
        // the same step, t + 1, so that the poll returns and finish() reports it.
        Watchdog watchdog(slow, [t] { Client(port).send(step(t + 1)); });
        PortControlPoll();
        ASSERT_FALSE(watchdog.finish()) << "the frame waited for the client to read";
    }
    std::vector<std::string> got;
    std::thread reader([&] {
        // 202 replies are due: the first step's, 200 observes and the second step's. The last is
        // made in the poll below, which has to send the waiting ones while it runs, and returns on
        // the step sent after them.
        for (std::string l; (int)got.size() < observes + 2 && !(l = slow.line(5000)).empty();) got.push_back(l);
        slow.send(accept_step());
    });
    PortControlPoll();
    reader.join();
    ASSERT_EQ((int)got.size(), observes + 2);
    for (int i = 0; i <= observes; i++) EXPECT_EQ(got[i].substr(0, state_head(t + 1).size()), state_head(t + 1)) << i;
    EXPECT_EQ(got[observes + 1].substr(0, state_head(t + 2).size()), state_head(t + 2)) << "the second step's reply";
}

// A quit waiting in SDL's queue, as a closed window or a signal leaves it.
static void queue_quit(void)
{
    // The event queue must be up before an event can be pushed.
    SDL_Init(SDL_INIT_EVENTS);
    SDL_Event quit = {};
    quit.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quit);
}

TEST_F(ControlServer, AQuitEndsTheProgramWhileABusyClientKeepsTheServerAnswering)
{
    // The threadsafe style starts the test program again for the child, which so has a server of
    // its own and no threads left from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            queue_quit();
            Client busy(port);
            std::thread writer([&] {
                std::string lines;
                // Requests arrive without a pause, so a server that looked at events only when
                // idle would miss the quit.
                for (int i = 0; i < 100; i++) lines += k_observe;
                auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (std::chrono::steady_clock::now() < until)
                    ::send(busy.fd, lines.data(), lines.size(), MSG_NOSIGNAL);
                _exit(3); // the quit was never seen
            });
            std::thread reader([&] {
                // Drains the replies, so that the client is not dropped for failing to read.
                for (char chunk[4096]; recv(busy.fd, chunk, sizeof chunk, 0) > 0;) {}
            });
            PortControlPoll();
        },
        testing::ExitedWithCode(0), "");
}

TEST(ControlSockets, AConnectionNeverBlocksAndSendsSmallRepliesAtOnce)
{
    QuonSocket listener = Quon_SocketListenLoopback(static_cast<uint16_t>(FreeLoopbackPort()), 1);
    ASSERT_NE(listener, QUON_SOCKET_INVALID);
    EXPECT_EQ(Quon_SocketAccept(listener), QUON_SOCKET_INVALID) << "nobody is waiting";
    sockaddr_in a = {};
    socklen_t size = sizeof a;
    getsockname(static_cast<int>(listener), reinterpret_cast<sockaddr *>(&a), &size);
    Client c(ntohs(a.sin_port), 4096);
    ASSERT_EQ(Quon_SocketWait(listener, QUON_SOCKET_READABLE, 2000), QUON_SOCKET_READABLE);
    QuonSocket s = Quon_SocketAccept(listener);
    ASSERT_NE(s, QUON_SOCKET_INVALID);
    int nagle_off = 0;
    socklen_t length = sizeof nagle_off;
    getsockopt(static_cast<int>(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char *>(&nagle_off), &length);
    EXPECT_NE(nagle_off, 0) << "a second small reply would wait for the first one's acknowledgement";
    char buffer[4096] = {};
    EXPECT_EQ(Quon_SocketReceive(s, buffer, sizeof buffer), QUON_SOCKET_AGAIN);
    // Both are asked about, and an idle connection is ready for writing alone.
    EXPECT_EQ(Quon_SocketWait(s, QUON_SOCKET_READABLE | QUON_SOCKET_WRITABLE, 0), QUON_SOCKET_WRITABLE);
    long n;
    // The client does not read, so its small buffer and then the sender's fill up and the sends
    // stop.
    while ((n = Quon_SocketSend(s, buffer, sizeof buffer)) > 0) {}
    EXPECT_EQ(n, QUON_SOCKET_AGAIN) << "a full socket";
    EXPECT_EQ(Quon_SocketWait(s, QUON_SOCKET_WRITABLE, 0), 0);
    c.send("x");
    EXPECT_EQ(Quon_SocketWait(s, QUON_SOCKET_READABLE, 2000), QUON_SOCKET_READABLE);
    EXPECT_EQ(Quon_SocketReceive(s, buffer, sizeof buffer), 1);
    c.reset();
    EXPECT_EQ(Quon_SocketWait(s, QUON_SOCKET_READABLE, 2000), QUON_SOCKET_READABLE) << "a reset is seen";
    // A lost connection gives -1, which a caller can tell from QUON_SOCKET_AGAIN, where waiting
    // helps.
    EXPECT_EQ(Quon_SocketSend(s, buffer, 1), -1);
    Quon_SocketClose(s);
    Quon_SocketClose(listener);
}

TEST_F(ControlServer, AQuitWhileWaitingForAClientEndsTheProgram)
{
    // With no client there is no request to wake the poll, so the wait for a connection has to
    // look at events as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            queue_quit();
            PortControlPoll();
        },
        testing::ExitedWithCode(0), "");
}

static void queue_key(SDL_Scancode key)
{
    SDL_Init(SDL_INIT_EVENTS);
    SDL_Event press = {};
    press.type = SDL_EVENT_KEY_DOWN;
    press.key.scancode = key;
    press.key.down = true;
    SDL_PushEvent(&press);
}

static void print_event(const SDL_Event *event)
{
    // Goes to stderr because EXPECT_EXIT matches the child's stderr against its pattern.
    fprintf(stderr, "[hook] event 0x%x\n", static_cast<unsigned>(event->type));
}

static void print_shutdown(void)
{
    fputs("[video] shut down\n", stderr);
}

struct WaitQuitCase {
    const char *name;
    bool client;         // connected and silent
    SDL_EventType event; // a quit, or the press of Escape
    const char *hook_saw;
};

// The wait runs the program's own event handling: the hook sees every event, the quit key
// counts, and the program ends through the video shutdown as it does in play.
TEST_F(ControlServer, AQuitOrTheQuitKeyWhileWaitingEndsTheProgramAsInPlay)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With a silent client the poll waits for a request, and without one for a connection; a quit
    // has to end both waits.
    const WaitQuitCase cases[] = {
        {"Escape, no client", false, SDL_EVENT_KEY_DOWN, "0x300"},
        {"Escape, a silent client", true, SDL_EVENT_KEY_DOWN, "0x300"},
        {"quit, no client", false, SDL_EVENT_QUIT, "0x100"},
        {"quit, a silent client", true, SDL_EVENT_QUIT, "0x100"},
    };
    for (const WaitQuitCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                std::thread([] {
                    // A time limit: exit code 3 fails the expected 0 where the wait would
                    // otherwise hang.
                    std::this_thread::sleep_for(std::chrono::seconds(20));
                    _exit(3); // the quit was never seen
                }).detach();
                Quon_VideoSetEventHook(print_event);
                Quon_VideoSetShutdownCallback(print_shutdown);
                std::optional<Client> silent;
                if (c.client) silent.emplace(port);
                if (c.event == SDL_EVENT_KEY_DOWN)
                    queue_key(SDL_SCANCODE_ESCAPE);
                else
                    queue_quit();
                PortControlPoll();
            },
            testing::ExitedWithCode(0), std::string("\\[hook\\] event ") + c.hook_saw + "\n.*\\[video\\] shut down\n");
    }
}

struct PortCase {
    const char *text;
    bool refused;
};

TEST_F(ControlServer, PortSettings)
{
    // Bound without a port number, so the system picks a free one; listening on it makes it taken
    // for the server.
    int blocker = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(listen(blocker, 1), 0);
    getsockname(blocker, reinterpret_cast<sockaddr *>(&a), &size);
    std::string taken = std::to_string(ntohs(a.sin_port));
    const std::string range = "[control] SKV_CONTROL_PORT must be between 1 and 65535\n";
    const std::string in_use =
        "[control] could not listen on 127.0.0.1:" + taken + ": " + reason_address_in_use() + "\n";
    // Where the blanks around a value are dropped, a port with one after it is the port, and
    // blanks alone leave the server off.
    const bool blanks_kept = SettingsKeepBlanks();
    // 65536 is one past the range and the twenty nines overflow a 64-bit number; both must be
    // refused and not wrapped. "8x0" must not be read as 8, nor "0x50" as 80.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"0", range},    {"65536", range}, {"-1", range},
        {"8x0", range},  {"abc", range},   {"99999999999999999999", range},
        {"0x50", range}, {taken, in_use},  {taken + " ", blanks_kept ? range : in_use},
    };
    if (blanks_kept) cases.push_back({" ", range});
    for (const auto &[text, message] : cases) {
        setenv("SKV_CONTROL_PORT", text.c_str(), 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(PortControlStart(), -1) << text;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), message) << text;
    }
    close(blocker);
    std::vector<const char *> offs = {"", nullptr};
    if (!blanks_kept) offs.push_back(" \t");
    for (const char *off : offs) {
        if (off)
            setenv("SKV_CONTROL_PORT", off, 1);
        else
            unsetenv("SKV_CONTROL_PORT");
        testing::internal::CaptureStderr();
        EXPECT_EQ(PortControlStart(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_TRUE(PortControlListening()) << "the server already listening goes on";
    // A step still goes through on the first port after the refused and the empty settings.
    Client c(port);
    c.send(accept_step());
    PortControlPoll();
}

TEST_F(ControlServer, RunAheadStaysOffWhileTheServerListens)
{
    InstallFakeTools();
    setenv("SKV_RUNAHEAD", "2", 1);
    PortRunaheadInit();
    PortRunaheadFrame();
    // The setting asks for run-ahead, but this single call is all that is recorded while the
    // server listens.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"flags 0"});
    EXPECT_FALSE(PortRunaheadActive());
    // Left set, it would reach the tests that follow.
    unsetenv("SKV_RUNAHEAD");
}
