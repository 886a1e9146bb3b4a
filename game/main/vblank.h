#pragma once
// The game's vertical-blank handler: the cabinet's input words and their
// history, the vertical-blank word the frame loop waits on, and the countdown
// of sleeping game threads.
#include <cstdint>

enum : uint16_t {
    INPUT_UP = 0x1000,
    INPUT_DOWN = 0x4000,
    INPUT_LEFT = 0x8000,
    INPUT_RIGHT = 0x2000,
    INPUT_SHOT1 = 0x0080,
    INPUT_SHOT2 = 0x0010,
    INPUT_SHOT3 = 0x0008,
    INPUT_START = 0x0800,
    INPUT_COIN1 = 0x0100,
    INPUT_EXTRA1 = 0x0040,
    INPUT_EXTRA2 = 0x0020,
    INPUT_EXTRA3 = 0x0002,
};
constexpr uint32_t INPUT_PAIR_MASK = 0xF9FAF9FAu;
constexpr uint16_t REPEAT_DELAY = 21;

extern uint32_t InputHistory[4];
extern uint16_t NewlyPressed[2];
extern uint16_t ChangedInputs[2];
extern uint16_t RepeatInputs[2];
extern uint16_t UnchangedFrames[2];
extern uint16_t VblankCounter;
extern uint8_t AuxInputRecord[8];
extern uint32_t LastSystemSwitches;
// A 16-bit count kept in a 32-bit word: the port's frame hook reads it whole.
extern int32_t VblankFlag;

extern const uint16_t DirectionBitTable[16];
extern const uint16_t ButtonBitTable[8];
extern const uint16_t ExtraBitTable[8];

uint32_t read_cabinet_inputs(void);
void vblank_handler(void);
void count_down_sleepers(void);
