#pragma once
// The vertical-sync call, the video standard and the system-error call.

#include <cstdint>

// mode < 0: vertical blanks since the clock started; 1: time since the last
// waiting call; 0 or >= 2: wait for max(mode, 1) frames, then raise that many
// vertical blanks on this thread.
int VerticalSync(int mode);

uint32_t GetVideoStandard(void);              // 0 NTSC, 1 PAL
uint32_t SetVideoStandard(uint32_t standard); // returns the previous one

void SystemError(char letter, int code);

// Entries without effect: two that answer 1, three that answer 0, seven that do nothing.
int Quon_SystemOkA(void);
int Quon_SystemOkB(void);
int Quon_SystemZeroA(void);
int Quon_SystemZeroB(void);
int Quon_SystemZeroC(void);
void Quon_SystemIdleA(void);
void Quon_SystemIdleB(void);
void Quon_SystemIdleC(void);
void Quon_SystemIdleD(void);
void Quon_SystemIdleE(void);
void Quon_SystemIdleF(void);
void Quon_SystemIdleG(void);

// Runs after pacing and before the vertical blanks; returns the previous hook.
typedef int (*QuonPreVblankHook)(void);
QuonPreVblankHook Quon_SetPreVblankHook(QuonPreVblankHook hook);

// The present, event pump and pacing behind VerticalSync, installed by the
// video back end; without one, waiting calls return 0 at once.
typedef int (*QuonWaitVblankFn)(int mode);
QuonWaitVblankFn Quon_SetWaitVerticalBlank(QuonWaitVblankFn wait);

// The pad library's part of a waiting call: mark_stale runs right after the
// wait, copy_frames after the pre-vertical-blank hook.
typedef void (*QuonPadVsyncFn)(void);
void Quon_SetPadVsyncHooks(QuonPadVsyncFn mark_stale, QuonPadVsyncFn copy_frames);
