/*
 * Drives the input layer one simulated vertical blank at a time and checks the active-low bytes it
 * leaves in the board's input ports. Input comes from replay text files, a scripted keyboard or a
 * virtual gamepad; recordings are written and read back as replays. The layer's state is global,
 * so the fixture resets bindings, counters and replay before each test. A test must load its
 * replay before polling, because steps are matched against the count that each poll advances.
 */
#include "port/board_memory.h"
#include "port/controls.h"
#include "port/input.h"
#include "tests/port/rom_test_util.h"
#include "tests/support/reasons.h"
#include "tests/support/utf16_text.h"

#include <fstream>
#include <string>
#include <sys/stat.h>

// A pressed control clears its bit, so an idle port reads 0xFF and holding `a` (0x10) reads 0xEF.
static uint8_t input_byte(uint32_t address)
{
    return *static_cast<uint8_t *>(PortBoardToHost(address));
}

static int read_replay(const TempDir &dir, const std::string &text, std::string *err = nullptr)
{
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reader opens it. Each call replaces the previous text.
    std::ofstream(dir / "replay.txt") << text;
    int r = 0;
    std::string e = CaptureStderrOf([&] { r = PortInputReadReplay((dir / "replay.txt").c_str()); });
    if (err) *err = e;
    return r;
}

// Runs polls until the vertical-blank count reaches `count`.
static void poll_until(uint32_t count)
{
    while (PortVblankCount() < count) PortInputPoll();
}

class Input : public testing::Test {
  protected:
    TempDir dir;
    void SetUp() override
    {
        memcpy(ControlBindings, k_default_bindings, sizeof ControlBindings);
        // An all-zero state block puts the vertical-blank count back to 0. Without it the absolute
        // frame numbers in the tests would depend on which test ran before.
        std::vector<uint8_t> zero(INPUT_STATE_SIZE, 0);
        PortInputStateLoad(zero.data());
        PortInputReplayClear();
    }
    void TearDown() override
    {
        // Runs before `dir` is destroyed, so the recording is closed while its folder still
        // exists.
        PortInputReplayClear();
        PortInputRecordClose();
    }
};

TEST_F(Input, ReplayHoldsStepsUntilTheNext)
{
    std::string err;
    // The comment line and the blank line make no step. `+20` counts from the step before it, 100
    // + 20 = 120, and names no control, so it releases `a`.
    ASSERT_EQ(read_replay(dir, "# a comment line\n100 a # held\n\n+20\n150 start coin\n", &err), 0);
    EXPECT_EQ(err, "[input] 3 steps from " + (dir / "replay.txt") + "\n");
    poll_until(99);
    EXPECT_EQ(input_byte(BOARD_INPUT_P1), 0xFF);
    poll_until(100);
    EXPECT_EQ(input_byte(BOARD_INPUT_P1), 0xEF);
    poll_until(119);
    EXPECT_EQ(input_byte(BOARD_INPUT_P1), 0xEF);
    poll_until(120);
    EXPECT_EQ(input_byte(BOARD_INPUT_P1), 0xFF);
    poll_until(150);
    // Start is bit 0x01 and coin is bit 0x10 of the shared coin byte: 0xFF - 0x11 = 0xEE.
    EXPECT_EQ(input_byte(BOARD_INPUT_COINS), 0xEE);
    EXPECT_EQ(input_byte(BOARD_INPUT_P3), 0xFF);
    poll_until(400);
    EXPECT_EQ(input_byte(BOARD_INPUT_COINS), 0xEE) << "the last step stays in force";
}

TEST_F(Input, ReplayRefusals)
{
    std::string err;
    EXPECT_EQ(read_replay(dir, "10 a\n20 A\n", &err), -1);
    EXPECT_EQ(err, "[input] " + (dir / "replay.txt") + ":2: unknown control 'A'\n");
    EXPECT_EQ(PortInputReplaySteps(), 0);
    err = CaptureStderrOf([&] { EXPECT_EQ(PortInputReadReplay((dir / "absent.txt").c_str()), -1); });
    EXPECT_EQ(err, "[input] cannot open " + (dir / "absent.txt") + ": " + reason_no_such_file() + "\n");
}

// Only a regular file is a recording: a device or a FIFO would be read for ever, a folder
// would give none.
TEST_F(Input, ReplayOfAnythingButARegularFileIsRefused)
{
    std::filesystem::create_directory(dir.path / "folder");
#ifdef _WIN32
    // No FIFOs there; the null device and the console are names a path can give.
    std::vector<std::string> paths = {dir / "folder", "NUL", "CON"};
#else
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that opened
    // first and checked later would hang this test.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::vector<std::string> paths = {dir / "fifo", dir / "folder", "/dev/zero"};
#endif
    for (const std::string &path : paths) {
        std::string err = CaptureStderrOf([&] { EXPECT_EQ(PortInputReadReplay(path.c_str()), -1) << path; });
        EXPECT_EQ(err, "[input] cannot open " + path + ": not a regular file\n");
        EXPECT_EQ(PortInputReplaySteps(), 0) << path;
    }
}

// Frames that a 32-bit sum would wrap back into the game's range are refused, never replayed early.
TEST_F(Input, ReplayFramesPastTheLastVerticalBlank)
{
    // Each text passes the limit of 4294967295 in its own way. In the third, two steps of
    // 2000000000 still fit at 4000000000, but the next makes 6000000000, which 32 bits would wrap
    // to 1705032704. The fourth would overflow a signed 64-bit sum, and the last number does not
    // fit in 64 bits at all.
    struct Case {
        const char *text, *line;
    } cases[] = {
        {"4294967296 a\n", ":1: frame past the last vertical blank '4294967296'"},
        {"4294967295 a\n+1 b\n", ":2: frame past the last vertical blank '+1'"},
        {"2000000000\n+2000000000\n+2000000000 a\n", ":3: frame past the last vertical blank '+2000000000'"},
        {"10 a\n+9223372036854775807\n", ":2: frame past the last vertical blank '+9223372036854775807'"},
        {"99999999999999999999999 c\n", ":1: frame past the last vertical blank '99999999999999999999999'"},
    };
    for (const Case &c : cases) {
        std::string err;
        EXPECT_EQ(read_replay(dir, c.text, &err), -1) << c.text;
        EXPECT_EQ(err, "[input] " + (dir / "replay.txt") + c.line + "\n");
        EXPECT_EQ(PortInputReplaySteps(), 0);
    }
    // The relative step adds to the unclamped -5, and -5 + 4294967300 is exactly the last allowed
    // frame. Adding to the clamped 0 would have gone past it.
    ASSERT_EQ(read_replay(dir, "-5 a\n+4294967300 b\n"), 0);
    EXPECT_EQ(PortInputReplayStep(0)->frame, 0u) << "a frame below 0 applies at once";
    EXPECT_EQ(PortInputReplayStep(1)->frame, 4294967295u);
}

// A UTF-8 mark is skipped; text no 8-bit reader can take is refused, never replayed as other input.
TEST_F(Input, ReplayTextEncodings)
{
    // The CRLF endings check that a carriage return does not become part of a control name. One
    // case puts the mark directly before `100`, where reading it as part of the number would give
    // frame 0. The explicit length 14 in the last case keeps the bytes after the embedded NUL.
    const std::string text = "# recorded\r\n100 a\r\n+20\r\n";
    struct Case {
        const char *name;
        std::string bytes, error;
    } cases[] = {
        {"plain", text, ""},
        {"UTF-8 mark", "\xEF\xBB\xBF" + text, ""},
        {"UTF-8 mark before a frame", std::string("\xEF\xBB\xBF") + "100 a\n+20\n", ""},
        {"UTF-16 LE", Utf16Text(text), ":1: UTF-16 text; save the file as UTF-8 or ANSI"},
        {"UTF-16 BE", Utf16Text(text, true), ":1: UTF-16 text; save the file as UTF-8 or ANSI"},
        {"UTF-16 LE without a mark", Utf16Text(text).substr(2), ":1: a NUL byte; save the file as UTF-8 or ANSI text"},
        {"a NUL inside", std::string("100 a\n+20 b\0c\n", 14), ":2: a NUL byte; save the file as UTF-8 or ANSI text"},
    };
    const std::string path = dir / "replay.txt";
    for (const Case &c : cases) {
        // Binary mode keeps the carriage returns, marks and NUL bytes exactly as listed on every
        // platform.
        std::ofstream(path, std::ios::binary) << c.bytes;
        int r = 0;
        std::string err = CaptureStderrOf([&] { r = PortInputReadReplay(path.c_str()); });
        if (!c.error.empty()) {
            EXPECT_EQ(r, -1) << c.name;
            EXPECT_EQ(err, "[input] " + path + c.error + "\n") << c.name;
            EXPECT_EQ(PortInputReplaySteps(), 0) << c.name;
            continue;
        }
        EXPECT_EQ(r, 0) << c.name;
        EXPECT_EQ(err, "[input] 2 steps from " + path + "\n") << c.name;
        ASSERT_EQ(PortInputReplaySteps(), 2) << c.name;
        EXPECT_EQ(PortInputReplayStep(0)->frame, 100u) << c.name;
        EXPECT_EQ(PortInputReplayStep(0)->bytes[0], 0x10) << c.name;
        EXPECT_EQ(PortInputReplayStep(1)->frame, 120u) << c.name;
    }
}

TEST_F(Input, ReplayLongLinesAndOddFrames)
{
    // A line longer than 511 characters is read in pieces, each a line of its own.
    std::string long_line = "5" + std::string(600, ' ') + "p2.c\n";
    // The first piece is `5` with 510 blanks; the second is the remaining 90 blanks and `p2.c`,
    // which lands in the frame's place and counts as 0. With `junk b` and `+3`, which adds to
    // frame 0, that makes four steps. Frames may go backwards, here from 5 to 0, without a
    // refusal.
    ASSERT_EQ(read_replay(dir, long_line + "junk b\n+3\n"), 0);
    ASSERT_EQ(PortInputReplaySteps(), 4);
    EXPECT_EQ(PortInputReplayStep(0)->frame, 5u);
    EXPECT_EQ(PortInputReplayStep(1)->frame, 0u) << "a piece starting with blanks takes its first token as the frame";
    EXPECT_EQ(PortInputReplayStep(2)->frame, 0u) << "text that is no number is frame 0";
    EXPECT_EQ(PortInputReplayStep(2)->bytes[0], 0x20);
    EXPECT_EQ(PortInputReplayStep(3)->frame, 3u);
}

TEST_F(Input, RecordingWritesChangesOnly)
{
    ASSERT_EQ(PortInputRecordOpen((dir / "rec.txt").c_str()), 0);
    // Held controls are 1 bits here, the reverse of the board ports. Byte 0 holds up and `a` (0x01
    // + 0x10), byte 4 service (0x02), byte 5 start and `p2.coin` (0x01 + 0x20). The first empty
    // line changes nothing and writes nothing, the repeated one is dropped, and the last release
    // becomes a bare `1`.
    uint8_t none[6] = {}, some[6] = {0x11, 0, 0, 0, 0x02, 0x21};
    PortInputRecordLine(none);
    PortInputPoll();
    PortInputRecordLine(some);
    PortInputRecordLine(some);
    PortInputRecordLine(none);
    // Read while the recording is still open, so every line must reach the file when it is
    // written, not at closing.
    std::ifstream in(dir / "rec.txt");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "# recorded by skvj; frames are vertical blanks\n"
                    "1 up a start p2.coin service\n"
                    "1\n");
    // What was recorded replays to the same bytes.
    PortInputRecordClose();
    ASSERT_EQ(PortInputReadReplay((dir / "rec.txt").c_str()), 0);
    EXPECT_EQ(memcmp(PortInputReplayStep(0)->bytes, some, 6), 0);
}

// A path that cannot be made and a device that is always full: said with the reason, nothing recorded.
TEST_F(Input, ARecordingThatCannotBeWrittenIsReportedWithItsReason)
{
    // `/dev/full` can be opened and fails only when written to, so opening a recording has to push
    // its header out to notice the error.
    struct Case {
        std::string path, reason;
    } cases[] = {
#ifndef _WIN32
        {"/dev/full", "No space left on device"}, // Windows has no device that is always full
#endif
        {dir / "no-such-folder/rec.txt", reason_no_such_folder()},
    };
    for (const Case &c : cases) {
        std::string err = CaptureStderrOf([&] { EXPECT_EQ(PortInputRecordOpen(c.path.c_str()), -1) << c.path; });
        EXPECT_EQ(err, "[input] cannot write " + c.path + ": " + c.reason + "\n");
        uint8_t some[6] = {0x11};
        err = CaptureStderrOf([&] { PortInputRecordLine(some); });
        EXPECT_EQ(err, "") << "no recording, and nothing more said";
    }
}

TEST(ControlButtons, Masks)
{
    // Only player 1's pad, start and coin names have a mask. The low byte matches the player's
    // port bits and the high byte the coin port's, so coin is 0x10 shifted up to 0x1000. Other
    // names, the empty one included, give 0.
    struct Case {
        const char *name;
        uint16_t mask;
    } cases[] = {{"up", 0x01}, {"down", 0x02},  {"left", 0x04},   {"right", 0x08},  {"a", 0x10},
                 {"b", 0x20},  {"c", 0x40},     {"start", 0x100}, {"coin", 0x1000}, {"p2.a", 0},
                 {"test", 0},  {"p2.start", 0}, {"UP", 0},        {"", 0}};
    for (const Case &c : cases) EXPECT_EQ(PortControlButtonMask(c.name), c.mask) << c.name;
}

TEST_F(Input, StateBlockRoundTripAndClamp)
{
    ASSERT_EQ(read_replay(dir, "3 b\n"), 0);
    poll_until(5);
    // The 0xEE fill shows which bytes the save writes. After five polls byte 0 is the count, byte
    // 4 the replay position past the one applied step, and byte 8 the held `b`; bytes 14 and 15
    // must be written as 0.
    std::vector<uint8_t> block(PortInputStateSize(), 0xEE);
    PortInputStateSave(block.data());
    EXPECT_EQ(block[0], 5);
    EXPECT_EQ(block[4], 1);
    EXPECT_EQ(block[8], 0x20);
    EXPECT_EQ(block[14], 0);
    EXPECT_EQ(block[15], 0);
    block[4] = 0x40; // a position past this run's replay
    PortInputStateLoad(block.data());
    // The position 64 lies beyond a one-step replay. The poll must still count on to 6 and keep
    // `b` held from the saved bytes, 0xFF - 0x20 = 0xDF.
    PortInputPoll();
    EXPECT_EQ(PortVblankCount(), 6u);
    EXPECT_EQ(input_byte(BOARD_INPUT_P1), 0xDF);
}

// A virtual gamepad stands in for a real one.
TEST_F(Input, GamepadStickAndButtons)
{
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_GAMEPAD)) << SDL_GetError();
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = "test pad";
    SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    ASSERT_NE(id, 0u) << SDL_GetError();
    SDL_Joystick *stick = SDL_OpenJoystick(id);
    ASSERT_NE(stick, nullptr);
    // The stick counts only beyond 16384 either way: 16384 itself is idle, 16385 presses right
    // (0x08). Negative y is up. Stick and buttons combine, so left and the south button clear 0x04
    // + 0x10 and give 0xEB. Button -1 matches no index and leaves them all released.
    struct Case {
        int16_t x, y;
        int button;
        uint8_t p1;
    } cases[] = {
        {0, 0, -1, 0xFF},
        {-16384, 16384, -1, 0xFF},
        {16385, 0, -1, 0xF7},
        {0, -16385, -1, 0xFE},
        {-16385, 0, SDL_GAMEPAD_BUTTON_SOUTH, 0xEB},
        {0, 0, SDL_GAMEPAD_BUTTON_DPAD_DOWN, 0xFD},
    };
    for (const Case &c : cases) {
        SDL_SetJoystickVirtualAxis(stick, SDL_GAMEPAD_AXIS_LEFTX, c.x);
        SDL_SetJoystickVirtualAxis(stick, SDL_GAMEPAD_AXIS_LEFTY, c.y);
        for (int b = 0; b < SDL_GAMEPAD_BUTTON_COUNT; b++) SDL_SetJoystickVirtualButton(stick, b, b == c.button);
        // SDL holds virtual axis and button values back until this update, so it must come before
        // the poll.
        SDL_UpdateJoysticks();
        PortInputPoll();
        EXPECT_EQ(input_byte(BOARD_INPUT_P1), c.p1) << c.x << "," << c.y << " " << c.button;
        EXPECT_EQ(input_byte(BOARD_INPUT_P2), 0xFF);
    }
    SDL_CloseJoystick(stick);
    SDL_DetachVirtualJoystick(id);
}

// Key states indexed by scancode, shared by the keyboard tests, which clear them before or after
// use.
static bool g_keys[512];

static const bool *scripted_keys(int *count)
{
    if (count) *count = 512;
    return g_keys;
}

TEST_F(Input, RecordedSessionReplaysToTheSameBytes)
{
    PortSetKeyboardSource(scripted_keys);
    const int keys[] = {82, 81, 80, 79, 29, 224, 27, 6, 44, 40, 34, 21, 4, 31, 35, 59, 38};
    ASSERT_EQ(PortInputRecordOpen((dir / "session.txt").c_str()), 0);
    std::vector<std::vector<uint8_t>> seen;
    uint32_t state = 12345;
    for (int frame = 0; frame < 300; frame++) {
        // Each pattern is held for seven frames, so the recording has to skip unchanged frames.
        // The key bits start at bit 8 because the lowest bits of such a generator repeat very
        // soon.
        if (frame % 7 == 0) {
            state = state * 1103515245u + 12345u;
            for (size_t k = 0; k < sizeof keys / sizeof keys[0]; k++) g_keys[keys[k]] = (state >> (k + 8)) & 1;
        }
        PortInputPoll();
        std::vector<uint8_t> bytes;
        for (uint32_t a :
             {BOARD_INPUT_P1, BOARD_INPUT_P2, BOARD_INPUT_P3, BOARD_INPUT_P4, BOARD_INPUT_TEST, BOARD_INPUT_COINS})
            bytes.push_back(input_byte(a));
        seen.push_back(bytes);
    }
    PortInputRecordClose();
    // With all keys up and the count back at 0, the second pass can get its bytes only from the
    // replay, at the same frame numbers as the first.
    memset(g_keys, 0, sizeof g_keys);

    std::vector<uint8_t> zero(INPUT_STATE_SIZE, 0);
    PortInputStateLoad(zero.data());
    int read = -1;
    CaptureStderrOf([&] { read = PortInputReadReplay((dir / "session.txt").c_str()); });
    ASSERT_EQ(read, 0);
    // Guards against an empty recording that would match an idle session.
    ASSERT_GT(PortInputReplaySteps(), 10);
    for (int frame = 0; frame < 300; frame++) {
        PortInputPoll();
        std::vector<uint8_t> bytes;
        for (uint32_t a :
             {BOARD_INPUT_P1, BOARD_INPUT_P2, BOARD_INPUT_P3, BOARD_INPUT_P4, BOARD_INPUT_TEST, BOARD_INPUT_COINS})
            bytes.push_back(input_byte(a));
        ASSERT_EQ(bytes, seen[static_cast<size_t>(frame)]) << "frame " << frame + 1;
    }
    PortSetKeyboardSource(nullptr);
}

TEST_F(Input, KeyboardAlternatesReachTheirBits)
{
    PortSetKeyboardSource(scripted_keys);
    memset(g_keys, 0, sizeof g_keys);
    g_keys[SDL_SCANCODE_LALT] = true; // player 1 B, alternate
    g_keys[SDL_SCANCODE_1] = true;    // player 1 start, alternate
    g_keys[SDL_SCANCODE_Q] = true;    // player 2 C
    g_keys[SDL_SCANCODE_9] = true;    // service
    PortInputPoll();
    EXPECT_EQ(input_byte(BOARD_INPUT_P1), 0xDF);
    EXPECT_EQ(input_byte(BOARD_INPUT_P2), 0xBF);
    EXPECT_EQ(input_byte(BOARD_INPUT_TEST), 0xFD);
    EXPECT_EQ(input_byte(BOARD_INPUT_COINS), 0xFE);
    memset(g_keys, 0, sizeof g_keys);
    PortInputPoll();
    EXPECT_EQ(input_byte(BOARD_INPUT_P1), 0xFF);
    PortSetKeyboardSource(nullptr);
}

// Random text must never crash the readers; what they accept must be well formed.
TEST_F(Input, RandomReplayFilesAreReadSafely)
{
    // The fixed seed gives the same texts on every run. Every third round uses raw bytes; the
    // others draw on characters of valid lines, so more of them get past the parser. Lengths up to
    // 899 also reach the splitting of long lines.
    uint32_t state = 7;
    const char alphabet[] = "0123456789+# \t\r\nabcdeupstrincoigtvlh.p2";
    for (int round = 0; round < 400; round++) {
        std::string text;
        int length = static_cast<int>((state = state * 1103515245u + 12345u) >> 20) % 900;
        for (int i = 0; i < length; i++) {
            state = state * 1103515245u + 12345u;
            text.push_back(round % 3 == 0 ? static_cast<char>(state >> 24)
                                          : alphabet[(state >> 16) % (sizeof alphabet - 1)]);
        }
        int r = read_replay(dir, text);
        ASSERT_TRUE(r == 0 || r == -1);
        // Only bits that belong to a control may be set: bytes 2 and 3 stay empty, byte 4 has two
        // bits, byte 5 has start and coin of two players (0x33), and bit 7 of bytes 0 and 1 is
        // unused.
        for (int i = 0; r == 0 && i < PortInputReplaySteps(); i++) {
            const ReplayStep *s = PortInputReplayStep(i);
            EXPECT_EQ(s->bytes[2] | s->bytes[3] | (s->bytes[4] & ~3) | (s->bytes[5] & ~0x33) | (s->bytes[0] & 0x80) |
                          (s->bytes[1] & 0x80),
                      0);
        }
    }
}
