#pragma once
// Keyboard, gamepads, replay and recording feeding the board's input bytes once per vertical blank.
#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdio>

struct ControlName {
    const char *name;
    int32_t byte;
    uint8_t mask;
};

struct ReplayStep {
    uint32_t frame;   // the vertical-blank count it applies from
    uint8_t bytes[6]; // active high
    uint8_t zero[2];
};
static_assert(sizeof(ReplayStep) == 12, "replay step layout");

constexpr int CONTROL_NAMES = 20;
constexpr int INPUT_STATE_SIZE = 16;
extern const ControlName ControlNameTable[CONTROL_NAMES];

void PortInputInit(void);
int PortInputPoll(void);
bool PortInputEventWatch(void *user, SDL_Event *event);
void PortInputRecordLine(const uint8_t bytes[6]);
void PortInputLagReport(void);
uint32_t PortVblankCount(void);
const ControlName *PortFindControl(const char *name);
uint16_t PortControlButtonMask(const char *name);
void PortSetServerButtons(uint16_t word);

// Reads a recording into replay steps: 0, or -1 after printing why.
int PortInputReadReplay(const char *path);
int PortInputReplaySteps(void);
const ReplayStep *PortInputReplayStep(int index);
void PortInputReplayClear(void);
// Opens the recording file and writes its header: 0, or -1 after printing why.
int PortInputRecordOpen(const char *path);
void PortInputRecordClose(void);

int PortInputStateSize(void);
void PortInputStateSave(void *block);
void PortInputStateLoad(const void *block);
