#pragma once
// The game's DrawSync: where emulated time advances, once per game frame.
#include <cstdint>

// The game's vertical-blank word, which the hook watches.
void PortFrameHookBind(const volatile int32_t *vblank_word);
int PortFrameHook(int mode);
void PortStateHotkeys(void);

constexpr int FRAME_STATE_SIZE = 8;
int PortFrameStateSize(void);
void PortFrameStateSave(void *block);
void PortFrameStateLoad(const void *block);
