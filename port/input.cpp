/*
 * Gathers the controls at each vertical blank and writes them to the board's six input bytes.
 * PortInputInit installs PortInputPoll as the hook that does this; inside, a set bit means
 * pressed, and only store_input_bytes turns that round for the board. While the control server
 * listens, its bytes alone are used; otherwise keyboard and gamepads are joined with the replay.
 * The vblank count is the clock for both recording and replay, so it is saved in the state with
 * the replay's position. An event watch stamps key presses, from which the poll works out the
 * input lag.
 */
#include "port/input.h"

#include "platform/plat_env.h"
#include "platform/plat_file_stream.h"
#include "port/board_memory.h"
#include "port/controls.h"
#include "port/frame_stats.h"
#include "port/music/music_board.h"
#include "port/music/sound_start.h"
#include "port/record_file.h"
#include "port/tools/control_server.h"
#include "port/tools/runahead.h"
#include "quon/kernel/vsync.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Each row gives a name, an input byte and a bit. The row number also indexes ControlBindings, and
// PortControlButtonMask relies on player 1's nine controls coming first, so the order matters.
// Recordings spell controls by these names.
const ControlName ControlNameTable[CONTROL_NAMES] = {
    {"up", 0, 0x01},      {"down", 0, 0x02},     {"left", 0, 0x04},     {"right", 0, 0x08}, {"a", 0, 0x10},
    {"b", 0, 0x20},       {"c", 0, 0x40},        {"start", 5, 0x01},    {"coin", 5, 0x10},  {"p2.up", 1, 0x01},
    {"p2.down", 1, 0x02}, {"p2.left", 1, 0x04},  {"p2.right", 1, 0x08}, {"p2.a", 1, 0x10},  {"p2.b", 1, 0x20},
    {"p2.c", 1, 0x40},    {"p2.start", 5, 0x02}, {"p2.coin", 5, 0x20},  {"test", 4, 0x01},  {"service", 4, 0x02},
};

// Indexed by the table's byte number: 0 to 3 are players, 4 is test and service, 5 is start and
// coin.
static const uint32_t k_input_addresses[6] = {BOARD_INPUT_P1, BOARD_INPUT_P2,   BOARD_INPUT_P3,
                                              BOARD_INPUT_P4, BOARD_INPUT_TEST, BOARD_INPUT_COINS};
// Milliseconds, each an exclusive upper bound; the eighth bucket takes the rest.
static const double k_lag_limits[7] = {4, 8, 12, 17, 25, 34, 50};
static const char *const k_lag_labels[8] = {"<4", "4-8", "8-12", "12-17", "17-25", "25-34", "34-50", ">50"};

static struct {
    uint32_t vblanks;
    uint8_t server[6];
    int recording; // 1 while record_fd takes lines
    int record_fd;
    char record_path[RECORD_PATH_SIZE];
    uint8_t last_recorded[6];
    // Index of the next replay step not yet applied.
    int32_t replay_position;
    // The last applied replay step, which stays in force until the next one.
    uint8_t held[6];
    // Event time in nanoseconds of a press that no poll has seen yet, by scancode; 0 for none.
    uint64_t key_down_stamp[512];
    uint8_t previous_key[512];
    int32_t lag_count, taps;
    double lag_sum, lag_max;
    int32_t lag_histogram[8];
} g_input;

uint32_t PortVblankCount(void)
{
    return g_input.vblanks;
}

const ControlName *PortFindControl(const char *name)
{
    for (const ControlName &c : ControlNameTable)
        if (strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

// Gives a control's bit in the word PortSetServerButtons takes: the low byte is input byte 0 and
// the high byte is input byte 5. So "start", 0x01 in byte 5, becomes 0x100 and "coin", 0x10,
// becomes 0x1000. Names outside player 1's nine rows give 0.
uint16_t PortControlButtonMask(const char *name)
{
    const ControlName *c = PortFindControl(name);
    if (!c || c - ControlNameTable > 8) return 0;
    if (c->byte == 0) return c->mask;
    return c->mask == 0x01 ? 0x100 : 0x1000;
}

void PortSetServerButtons(uint16_t word)
{
    // The other four bytes stay 0, so the server leaves player 2, test and service released.
    g_input.server[0] = static_cast<uint8_t>(word);
    g_input.server[5] = static_cast<uint8_t>(word >> 8);
}

// The board reads a pressed control as a 0 bit: up and a together, 0x11, are stored as 0xEE.
static void store_input_bytes(const uint8_t active_high[6])
{
    for (int i = 0; i < 6; i++)
        *static_cast<uint8_t *>(PortBoardToHost(k_input_addresses[i])) = static_cast<uint8_t>(~active_high[i]);
}

// One line goes to the file whole or not at all, so a replay of the recording never reads
// a cut line ("1271" of "1271 up a" would release everything).
static int record_text(const char *text, size_t length)
{
    return PortRecordFileAppend(g_input.record_fd, text, length);
}

// Ends a recording in progress first. The recording flag goes up only after the header is written,
// so a failure before that closes the descriptor here and PortInputRecordClose will not close it
// again.
int PortInputRecordOpen(const char *path)
{
    PortInputRecordClose();
    snprintf(g_input.record_path, sizeof g_input.record_path, "%s", path);
    int fd = PortRecordFileCreate("input", "SKV_RECORD", path);
    if (fd < 0) return -1;
    g_input.record_fd = fd;
    static const char header[] = "# recorded by skvj; frames are vertical blanks\n";
    if (!record_text(header, sizeof header - 1)) {
        PortRecordFileFailed("input", path, "");
        Quon_StreamClose(fd);
        return -1;
    }
    g_input.recording = 1;
    // Recording starts from all released, so no line is written until something is pressed.
    memset(g_input.last_recorded, 0, 6);
    return 0;
}

void PortInputRecordClose(void)
{
    if (!g_input.recording) return;
    g_input.recording = 0;
    // A failed close is reported too, as the last lines may not have reached the file.
    if (!Quon_StreamClose(g_input.record_fd)) PortRecordFileFailed("input", g_input.record_path, "");
}

// Writes a line only when the bytes change, and the line lists everything held rather than the
// difference. Byte 0 going to 0x11 at blank 1271 gives "1271 up a"; letting go of both gives the
// number alone.
void PortInputRecordLine(const uint8_t bytes[6])
{
    if (!g_input.recording || memcmp(bytes, g_input.last_recorded, 6) == 0) return;
    memcpy(g_input.last_recorded, bytes, 6);
    // The frame's ten digits and every name fit with room to spare.
    char line[256];
    size_t n = static_cast<size_t>(snprintf(line, sizeof line, "%" PRIu32, g_input.vblanks));
    for (const ControlName &c : ControlNameTable)
        if (bytes[c.byte] & c.mask) n += static_cast<size_t>(snprintf(line + n, sizeof line - n, " %s", c.name));
    line[n++] = '\n';
    if (record_text(line, n)) return;
    PortRecordFileFailed("input", g_input.record_path, "; recording stopped");
    // With the flag down, a later PortInputRecordClose returns at once and cannot close this
    // descriptor twice.
    g_input.recording = 0;
    Quon_StreamClose(g_input.record_fd);
}

static bool watched_key(int scancode)
{
    for (int r = 0; r < CONTROL_NAMES; r++)
        if (ControlBindings[r].key == scancode || ControlBindings[r].alternate_key == scancode) return true;
    return false;
}

bool PortInputEventWatch(void *, SDL_Event *event)
{
    if (event->type != SDL_EVENT_KEY_DOWN && event->type != SDL_EVENT_KEY_UP) return true;
    int code = event->key.scancode;
    // Scancodes index arrays of 512. Keys typed in the controls editor or bound to no control are
    // not game input and would distort the figures.
    if (code < 1 || code > 511 || PortControlsEditorOpen() || !watched_key(code)) return true;
    uint64_t &stamp = g_input.key_down_stamp[code];
    if (event->type == SDL_EVENT_KEY_DOWN) {
        // Repeats are skipped because the poll clears the stamp while the key is still down, and a
        // repeat would set it again.
        if (!event->key.repeat && stamp == 0) stamp = event->key.timestamp;
    } else if (stamp != 0) {
        // The stamp is still set, so the key went down and up without a poll seeing it.
        g_input.taps++;
        stamp = 0;
    }
    return true;
}

static void measure_key(int code, const bool *keys, uint64_t now)
{
    bool down = keys[code];
    uint64_t &stamp = g_input.key_down_stamp[code];
    if (down) {
        // Counts a press only at the first poll that finds the key down. A stamp later than now
        // would wrap the unsigned subtraction.
        if (!g_input.previous_key[code] && stamp > 0 && stamp <= now) {
            // Nanoseconds to milliseconds: a stamp 9,000,000 ns old is 9 ms, past the limits 4 and
            // 8, so bucket 2.
            double ms = static_cast<double>(now - stamp) / 1000000.0;
            g_input.lag_count++;
            g_input.lag_sum += ms;
            if (ms > g_input.lag_max) g_input.lag_max = ms;
            int bucket = 0;
            while (bucket < 7 && ms >= k_lag_limits[bucket]) bucket++;
            g_input.lag_histogram[bucket]++;
        }
        // Cleared even when nothing was counted, or the release would pass for a missed tap.
        stamp = 0;
    }
    g_input.previous_key[code] = down;
}

static void measure_lag(const bool *keys)
{
    if (!keys) return;
    uint64_t now = SDL_GetTicksNS();
    for (int r = 0; r < CONTROL_NAMES; r++) {
        // A key bound to several rows is counted once: the first visit sets previous_key and
        // clears the stamp.
        for (int code : {ControlBindings[r].key, ControlBindings[r].alternate_key})
            if (code > 0 && code < 512) measure_key(code, keys, now);
    }
}

static void read_keyboard(const bool *keys, uint8_t live[6])
{
    for (int r = 0; r < CONTROL_NAMES; r++)
        if (PortBindingPressed(r, keys)) live[ControlNameTable[r].byte] |= ControlNameTable[r].mask;
}

// Players take gamepads by their place in SDL's list. The first use opens the pad; later polls
// find it already open by its id.
static SDL_Gamepad *player_pad(const SDL_JoystickID *ids, int count, int player)
{
    if (player >= count) return nullptr;
    SDL_Gamepad *pad = SDL_GetGamepadFromID(ids[player]);
    return pad ? pad : SDL_OpenGamepad(ids[player]);
}

static void read_pad(SDL_Gamepad *pad, int player, uint8_t live[6])
{
    uint8_t &b = live[player];
    int y = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTY), x = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTX);
    // The stick counts as a direction past half its travel, 16384 of about 32768, using the same
    // bits as the table's directions.
    if (y < -16384) b |= 0x01;
    if (y > 16384) b |= 0x02;
    if (x < -16384) b |= 0x04;
    if (x > 16384) b |= 0x08;
    int first = player == 0 ? ROW_P1_FIRST : ROW_P2_FIRST;
    for (int r = first; r < first + 9; r++) {
        int button = ControlBindings[r].pad_button;
        // The byte comes from the table, not from the player, because start and coin of both
        // players share byte 5. A negative button is unbound.
        if (button >= 0 && SDL_GetGamepadButton(pad, static_cast<SDL_GamepadButton>(button)))
            live[ControlNameTable[r].byte] |= ControlNameTable[r].mask;
    }
}

static void read_gamepads(uint8_t live[6])
{
    int count = 0;
    SDL_JoystickID *ids = SDL_GetGamepads(&count);
    if (!ids) return;
    for (int player = 0; player < 2; player++)
        if (SDL_Gamepad *pad = player_pad(ids, count, player)) read_pad(pad, player, live);
    SDL_free(ids);
}

static void apply_replay(void)
{
    // Applies all steps that are due, the last one winning. With steps at 298, 300 and 310, blank
    // 300 applies two and stops at the third, which relies on steps in rising order of frame.
    while (g_input.replay_position < PortInputReplaySteps()) {
        const ReplayStep *step = PortInputReplayStep(g_input.replay_position);
        if (step->frame > static_cast<int64_t>(g_input.vblanks)) break;
        memcpy(g_input.held, step->bytes, 6);
        g_input.replay_position++;
    }
}

int PortInputPoll(void)
{
    // Counted before anything else, so recording and replay use the same number for this blank.
    // Run-ahead frames advance it too, but read no input and leave the board's bytes as they are.
    g_input.vblanks++;
    if (PortRunaheadActive()) return 0;
    PortStatsVblank();
    PortMusicFrame();
    PortWavFrame();
    // Brings the keyboard and gamepad state up to date and runs the event watch, so the stamps
    // exist before measure_lag looks at them.
    SDL_PumpEvents();
    if (PortControlListening()) {
        uint8_t server[6];
        memcpy(server, g_input.server, 6);
        store_input_bytes(server);
        PortInputRecordLine(server);
        return 0;
    }
    uint8_t live[6] = {};
    const bool *keys = PortKeyboardState();
    if (keys) read_keyboard(keys, live);
    read_gamepads(live);
    measure_lag(keys);
    // Recorded before the replay is merged, so a recording made during a replay holds only the
    // live input.
    PortInputRecordLine(live);
    apply_replay();
    uint8_t merged[6];
    // Live input can add presses to a replay but cannot release what the replay holds.
    for (int i = 0; i < 6; i++) merged[i] = g_input.held[i] | live[i];
    store_input_bytes(merged);
    return 0;
}

void PortInputLagReport(void)
{
    // Also keeps the average below from dividing by zero.
    if (g_input.lag_count == 0) return;
    fprintf(stderr,
            "[stats] input: %ld presses read %.2f ms after the key event on average, at most %.2f ms; %ld taps "
            "released before a read\n[stats] input lag ms:",
            static_cast<long>(g_input.lag_count), g_input.lag_sum / g_input.lag_count, g_input.lag_max,
            static_cast<long>(g_input.taps));
    for (int i = 0; i < 8; i++)
        fprintf(stderr, " %s %ld", k_lag_labels[i], static_cast<long>(g_input.lag_histogram[i]));
    fputc('\n', stderr);
}

void PortInputInit(void)
{
    // Stored inverted as 0xFF; bytes left at zero would read as every control pressed.
    const uint8_t released[6] = {};
    store_input_bytes(released);
    SDL_InitSubSystem(SDL_INIT_GAMEPAD);
    // The control server replaces replays, so none is loaded while it listens. A replay that
    // cannot be read ends the program, whereas a recording that cannot be opened does not.
    if (!PortControlListening()) {
        const char *replay = Plat_EnvGet("SKV_INPUT");
        if (replay && *replay && PortInputReadReplay(replay) != 0) exit(1);
    }
    const char *record = Plat_EnvGet("SKV_RECORD");
    if (record && *record) PortInputRecordOpen(record);
    PortControlsLoad();
    SDL_AddEventWatch(PortInputEventWatch, nullptr);
    Quon_SetPreVblankHook(PortInputPoll);
}

int PortInputStateSize(void)
{
    return INPUT_STATE_SIZE;
}

// Sixteen bytes: vblank count at 0, replay position at 4, held bytes at 8, and two zero bytes so
// that equal states compare equal. Key stamps, lag figures and the recording belong to the run and
// stay out.
void PortInputStateSave(void *block)
{
    uint8_t *b = static_cast<uint8_t *>(block);
    memcpy(b, &g_input.vblanks, 4);
    memcpy(b + 4, &g_input.replay_position, 4);
    memcpy(b + 8, g_input.held, 6);
    b[14] = b[15] = 0;
}

void PortInputStateLoad(const void *block)
{
    const uint8_t *b = static_cast<const uint8_t *>(block);
    memcpy(&g_input.vblanks, b, 4);
    memcpy(&g_input.replay_position, b + 4, 4);
    memcpy(g_input.held, b + 8, 6);
    // A state taken against a longer replay must not index past this run's steps.
    if (g_input.replay_position < 0) g_input.replay_position = 0;
    // A position equal to the number of steps means the replay is finished, with its last step
    // still held.
    if (g_input.replay_position > PortInputReplaySteps()) g_input.replay_position = PortInputReplaySteps();
}
