/*
 * Turns SDL gamepads, and on port 0 the keyboard, into 34-byte controller frames for two ports and
 * one 32-bit button word. MyPadInit opens the gamepads and hands mark_stale and copy_frames to the
 * vertical blank. The first read after frames go stale pumps events and rebuilds both ports; later
 * reads share the result until the next mark_stale. Slots 0 and 1 of the gamepad table feed ports
 * 0 and 1, so the order of the table decides who plays where. In a frame, byte 1 is the controller
 * kind, bytes 2 and 3 the buttons with 0 for pressed, and bytes 4 to 7 the sticks.
 */
#include "platform/sdl3_pad.h"

#include "platform/sdl3_video.h"
#include "quon/kernel/vsync.h"
#include "quon/log/log.h"

#include <cstring>

// An id of 0 marks an empty slot. The slot owns the opened gamepad until RemoveGamepad closes it,
// while the name belongs to SDL.
struct GamepadSlot {
    uint32_t id;
    SDL_Gamepad *gamepad;
    const char *name;
};

struct ControllerPort {
    uint8_t frame[PAD_FRAME_SIZE];
    // settings[0] is the controller kind that shapes the frame.
    uint32_t settings[4];
};

static GamepadSlot g_slots[PAD_SLOTS];
static unsigned char g_pad_init;
static ControllerPort g_ports[2] = {{{}, {PAD_DIGITAL, 0xFF, 0xFF, 0xFF}}, {{}, {PAD_DIGITAL, 0xFF, 0xFF, 0xFF}}};
// One flag for both ports: a StorePadFrame to either makes both frames count as current until the
// next mark_stale.
static unsigned char g_fresh;
static uint8_t *g_buffers[2];
static int g_lengths[2];
static unsigned char g_own_updates;
static uint32_t g_padless_blanks;

// Vertical blanks between looks for a plugged-in gamepad while the joysticks are updated here.
constexpr uint32_t HOTPLUG_BLANKS = 30;

// Keyboard keys for bits 0 to 15 of the button word, port 0 only.
static const SDL_Scancode k_pad_keys[16] = {
    SDL_SCANCODE_W,  SDL_SCANCODE_E,     SDL_SCANCODE_Q,         SDL_SCANCODE_R,    SDL_SCANCODE_S, SDL_SCANCODE_D,
    SDL_SCANCODE_X,  SDL_SCANCODE_Z,     SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_1,    SDL_SCANCODE_2, SDL_SCANCODE_RETURN,
    SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT, SDL_SCANCODE_DOWN,      SDL_SCANCODE_LEFT,
};
// Gamepad buttons for bits 2 to 15 (bits 0 and 1 are the triggers).
static const SDL_GamepadButton k_pad_buttons[16] = {
    SDL_GAMEPAD_BUTTON_INVALID,        SDL_GAMEPAD_BUTTON_INVALID,     SDL_GAMEPAD_BUTTON_LEFT_SHOULDER,
    SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, SDL_GAMEPAD_BUTTON_NORTH,       SDL_GAMEPAD_BUTTON_EAST,
    SDL_GAMEPAD_BUTTON_SOUTH,          SDL_GAMEPAD_BUTTON_WEST,        SDL_GAMEPAD_BUTTON_BACK,
    SDL_GAMEPAD_BUTTON_LEFT_STICK,     SDL_GAMEPAD_BUTTON_RIGHT_STICK, SDL_GAMEPAD_BUTTON_START,
    SDL_GAMEPAD_BUTTON_DPAD_UP,        SDL_GAMEPAD_BUTTON_DPAD_RIGHT,  SDL_GAMEPAD_BUTTON_DPAD_DOWN,
    SDL_GAMEPAD_BUTTON_DPAD_LEFT,
};

static void mark_stale(void)
{
    g_fresh = 0;
    // With a gamepad present the joysticks are updated at each call; with none, only at every
    // 30th, about twice a second at 60 blanks a second. The counter moves only while no gamepad is
    // present.
    if (g_own_updates && (SDL_HasGamepad() || ++g_padless_blanks % HOTPLUG_BLANKS == 0)) SDL_UpdateJoysticks();
}

// SDL updates the joysticks with every event pump and, while its HID start-up fails (under Wine,
// whose configuration manager lacks a call it needs), tries that start-up again each time, which
// there costs more than the rest of a frame's input. Then the vertical blank updates them instead.
static void take_joystick_updates(void)
{
    if (g_own_updates) return;
    // Zero means the HID start-up works, so the trial is undone and the event pump goes on
    // updating the joysticks.
    if (SDL_hid_init() == 0) {
        SDL_hid_exit();
        return;
    }
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    g_own_updates = 1;
}

void Quon_PadEventUpdates(bool on)
{
    if (g_own_updates) SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, on ? "1" : "0");
}

// Fills the buffers registered with InitPAD after each vertical blank's input poll.
static void copy_frames(void)
{
    for (uint32_t port = 0; port < 2; port++)
        if (g_buffers[port] && g_lengths[port] > 0) ReadPadFrame(port, g_buffers[port], g_lengths[port]);
}

uint32_t Quon_PadSlotId(int slot)
{
    return slot >= 0 && slot < PAD_SLOTS ? g_slots[slot].id : 0;
}

void AddGamepad(uint32_t id)
{
    int free_slot = -1;
    for (int i = 0; i < PAD_SLOTS; i++) {
        // A gamepad can be reported both by the list in MyPadInit and by an added event; this
        // keeps it from being opened twice. The loop runs on past the first free slot because the
        // id may sit further along.
        if (g_slots[i].id == id) return;
        if (free_slot < 0 && g_slots[i].id == 0) free_slot = i;
    }
    if (free_slot < 0) {
        QUON_LOGE("too many gamepads connected");
        return;
    }
    SDL_Gamepad *pad = SDL_OpenGamepad(id);
    if (!pad) {
        QUON_LOGE("failed to open gamepad %d", static_cast<int>(id));
        return;
    }
    g_slots[free_slot] = {id, pad, SDL_GetGamepadName(pad)};
    QUON_LOGI("connected %s", g_slots[free_slot].name ? g_slots[free_slot].name : "");
}

void RemoveGamepad(const SDL_Event *event)
{
    if (event->type == SDL_EVENT_GAMEPAD_ADDED) {
        AddGamepad(event->gdevice.which);
        return;
    }
    if (event->type != SDL_EVENT_GAMEPAD_REMOVED) return;
    // The scan skips empty slots explicitly, so an id of 0 cannot match one.
    int slot = 0;
    while (slot < PAD_SLOTS && (g_slots[slot].id == 0 || g_slots[slot].id != event->gdevice.which)) slot++;
    if (slot == PAD_SLOTS) {
        QUON_LOGW("gamepad already removed");
        return;
    }
    SDL_CloseGamepad(g_slots[slot].gamepad);
    // Closes the gap so that the used slots stay at the front. When slot 0 goes, the gamepad in
    // slot 1 moves to slot 0 and from then on plays port 0. For the last slot the length is 0 and
    // nothing moves.
    memmove(&g_slots[slot], &g_slots[slot + 1], sizeof(GamepadSlot) * (PAD_SLOTS - 1 - slot));
    g_slots[PAD_SLOTS - 1] = {};
}

void MyPadInit(void)
{
    if (!SDL_WasInit(SDL_INIT_GAMEPAD) && !SDL_InitSubSystem(SDL_INIT_GAMEPAD)) {
        QUON_LOGE("failed to initialize SDL_INIT_GAMEPAD");
        return;
    }
    int count = 0;
    if (SDL_JoystickID *ids = SDL_GetGamepads(&count)) {
        for (int i = 0; i < count; i++) AddGamepad(ids[i]);
        SDL_free(ids);
    }
    take_joystick_updates();
    Quon_SetPadVsyncHooks(mark_stale, copy_frames);
    // Set last: if the gamepad subsystem fails to start, this stays 0 and SinglePadRead reports no
    // buttons.
    g_pad_init = 1;
}

int PadInit(int)
{
    MyPadInit();
    return 0;
}

int PadInitOk(int)
{
    MyPadInit();
    return 1;
}

static uint32_t gamepad_word(SDL_Gamepad *pad)
{
    uint32_t word = 0;
    // Triggers are analogue, from 0 to 32767, and count as pressed from about a quarter of their
    // travel.
    if (SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER) > 8000) word |= 1u << 0;
    if (SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER) > 8000) word |= 1u << 1;
    for (int bit = 2; bit < 16; bit++)
        if (SDL_GetGamepadButton(pad, k_pad_buttons[bit])) word |= 1u << bit;
    return word;
}

static uint32_t keyboard_word(void)
{
    const bool *keys = SDL_GetKeyboardState(nullptr);
    uint32_t word = 0;
    for (int bit = 0; keys && bit < 16; bit++)
        if (keys[k_pad_keys[bit]]) word |= 1u << bit;
    return word;
}

static uint8_t stick_byte(SDL_Gamepad *pad, SDL_GamepadAxis axis)
{
    // Turns the signed axis into a byte centred on 0x80: -32768 gives 0x00, 0 gives 0x80 and 32767
    // gives 0xFF. Without a gamepad the stick reads as centred.
    return pad ? static_cast<uint8_t>((SDL_GetGamepadAxis(pad, axis) >> 8) ^ 0x80) : 0x80;
}

static void SinglePadRead(uint32_t port, uint32_t kind, uint8_t frame[PAD_FRAME_SIZE])
{
    SDL_Gamepad *pad = g_slots[port].id ? g_slots[port].gamepad : nullptr;
    uint32_t word = 0;
    if (!g_pad_init) {
        QUON_LOGW("PadInit not called");
    } else {
        // On port 0 keyboard and gamepad are merged, so either can press a button.
        if (port == 0 && SDL_HasKeyboard()) word |= keyboard_word();
        if (pad) word |= gamepad_word(pad);
    }
    // Bits 9 and 10 are the stick buttons, which this kind does not report.
    if (kind == PAD_ANALOG_STICK) word &= ~(3u << 9);
    // Buttons go out inverted, high byte first: bit 6 alone, 0x0040, is stored as 0xFF 0xBF.
    frame[2] = static_cast<uint8_t>(~(word >> 8));
    frame[3] = static_cast<uint8_t>(~word);
    if (kind == PAD_DIGITAL) return;
    frame[4] = stick_byte(pad, SDL_GAMEPAD_AXIS_RIGHTX);
    frame[5] = stick_byte(pad, SDL_GAMEPAD_AXIS_RIGHTY);
    frame[6] = stick_byte(pad, SDL_GAMEPAD_AXIS_LEFTX);
    frame[7] = stick_byte(pad, SDL_GAMEPAD_AXIS_LEFTY);
}

static void BuildPadFrame(uint32_t port, uint8_t frame[PAD_FRAME_SIZE])
{
    uint32_t kind = g_ports[port].settings[0];
    memset(frame, 0, PAD_FRAME_SIZE);
    bool keyboard = port == 0 && SDL_HasKeyboard();
    if (kind == PAD_NONE || (g_slots[port].id == 0 && !keyboard)) {
        // A missing controller fills the whole frame with 0xFF. The nonzero first byte is what
        // port_buttons takes as nothing connected.
        memset(frame, 0xFF, PAD_FRAME_SIZE);
        return;
    }
    frame[1] = static_cast<uint8_t>(kind);
    if (kind == PAD_DIGITAL || kind == PAD_ANALOG_STICK || kind == PAD_ANALOG) {
        SinglePadRead(port, kind, frame);
    } else if (kind == PAD_MOUSE) {
        // A mouse frame is constant: the button bytes are fixed and the remaining bytes stay 0.
        frame[2] = 0xFF;
        frame[3] = 0xFC;
    } else if (kind != PAD_SILENT) {
        QUON_LOGW("unknown controller kind 0x%02X", static_cast<unsigned>(kind));
    }
}

void ReadAllPads(void)
{
    // Events are pumped first so that the frames are built from current input.
    PumpPlatformEvents();
    for (uint32_t port = 0; port < 2; port++) {
        uint8_t frame[PAD_FRAME_SIZE];
        BuildPadFrame(port, frame);
        StorePadFrame(port, frame, PAD_FRAME_SIZE);
    }
}

uint32_t PadKindSetting(uint32_t port, uint32_t index, uint32_t value)
{
    if (port > 1 || index > 3) return 0;
    uint32_t previous = g_ports[port].settings[index];
    // A value of 0 only queries, so a caller can read a setting without changing it.
    if (value) g_ports[port].settings[index] = value;
    return previous;
}

void StorePadFrame(uint32_t port, const void *source, int length)
{
    if (port > 1 || !source || length <= 0) return;
    // A source shorter than 34 bytes replaces just the front of the frame; the rest keeps its
    // earlier bytes.
    memcpy(g_ports[port].frame, source, length < PAD_FRAME_SIZE ? static_cast<size_t>(length) : PAD_FRAME_SIZE);
    g_fresh = 1;
}

void ReadPadFrame(uint32_t port, void *destination, int length)
{
    if (port > 1 || !destination || length <= 0) return;
    // ReadAllPads stores both ports through StorePadFrame, which sets g_fresh, so the next read
    // does not poll again.
    if (!g_fresh) ReadAllPads();
    memcpy(destination, g_ports[port].frame, length < PAD_FRAME_SIZE ? static_cast<size_t>(length) : PAD_FRAME_SIZE);
}

int ReadPadFrameWhole(uint32_t port, void *destination)
{
    if (port > 1 || !destination) return 0;
    ReadPadFrame(port, destination, PAD_FRAME_SIZE);
    return PAD_FRAME_SIZE;
}

static uint32_t port_buttons(uint32_t port)
{
    uint8_t frame[PAD_FRAME_SIZE];
    ReadPadFrame(port, frame, PAD_FRAME_SIZE);
    uint8_t kind = frame[1];
    // Only these three kinds carry buttons in bytes 2 and 3. A mouse's 0xFF 0xFC would otherwise
    // read as two pressed buttons.
    if (frame[0] != 0 || (kind != PAD_DIGITAL && kind != PAD_ANALOG_STICK && kind != PAD_ANALOG)) return 0;
    // Undoes the inversion, so 1 means pressed again: 0xFF 0xBF gives 0x0040.
    return ((static_cast<uint32_t>(frame[2]) << 8) | frame[3]) ^ 0xFFFF;
}

uint32_t ReadPadButtons(void)
{
    uint32_t first = port_buttons(0);
    // Opposite directions cancel on port 0.
    if ((first & (1u << 13)) && (first & (1u << 15))) first &= ~((1u << 13) | (1u << 15));
    if ((first & (1u << 12)) && (first & (1u << 14))) first &= ~((1u << 12) | (1u << 14));
    // Port 1 takes the upper half: its bit 6 appears as 0x00400000.
    return first | port_buttons(1) << 16;
}

int InitPAD(void *buffer_a, int length_a, void *buffer_b, int length_b)
{
    PadInit(0);
    void *buffers[2] = {buffer_a, buffer_b};
    int lengths[2] = {length_a, length_b};
    for (int port = 0; port < 2; port++) {
        if (!buffers[port])
            QUON_LOGW("%s", port == 0 ? "bufA is NULL" : "bufB is NULL");
        else if (lengths[port] > 0)
            memset(buffers[port], 0, static_cast<size_t>(lengths[port]));
        // The pointer is kept and written to at later vertical blanks, so the buffer must outlive
        // this call. A null buffer or a length of 0 or less turns the copying off for that port.
        g_buffers[port] = static_cast<uint8_t *>(buffers[port]);
        g_lengths[port] = lengths[port];
    }
    return 1;
}

int InitPadBuffers(void *buffer_a, int length_a, void *buffer_b, int length_b)
{
    return InitPAD(buffer_a, length_a, buffer_b, length_b);
}
