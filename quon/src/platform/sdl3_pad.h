#pragma once
// The controller interface on the host's gamepads (and, on port 0, the keyboard).
#include <cstdint>

// The SDK's callers (the game) see no SDL header; only the hot-plug handler takes an SDL event.
union SDL_Event;

enum ControllerKind {
    PAD_DIGITAL = 0x41,
    PAD_ANALOG_STICK = 0x53,
    PAD_ANALOG = 0x73,
    PAD_MOUSE = 0x12,
    PAD_SILENT = 0x96,
    PAD_NONE = 0xFF,
};

constexpr int PAD_FRAME_SIZE = 34;
constexpr int PAD_SLOTS = 16;

int PadInit(int ignored);
// The same start-up, answering 1.
int PadInitOk(int ignored);
void MyPadInit(void);
void AddGamepad(uint32_t id);
void RemoveGamepad(const SDL_Event *event);
void ReadAllPads(void);
uint32_t PadKindSetting(uint32_t port, uint32_t index, uint32_t value);
void StorePadFrame(uint32_t port, const void *source, int length);
void ReadPadFrame(uint32_t port, void *destination, int length);
int ReadPadFrameWhole(uint32_t port, void *destination);
uint32_t ReadPadButtons(void);
int InitPAD(void *buffer_a, int length_a, void *buffer_b, int length_b);
// A second entry to InitPAD.
int InitPadBuffers(void *buffer_a, int length_a, void *buffer_b, int length_b);

// While on, the event pump updates the joysticks, for a loop that waits on events rather than on
// the vertical blank; off by default only where the blank updates them.
void Quon_PadEventUpdates(bool on);

// The joystick id in a gamepad slot (0 when empty).
uint32_t Quon_PadSlotId(int slot);
