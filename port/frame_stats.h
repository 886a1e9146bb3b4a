#pragma once
// Frame statistics, pacing set-up and the window title.
#include <cstdint>

constexpr double PORT_TARGET_RATE = 59.8260978565;

void PortStatsInit(void);
uint64_t PortStatsVblank(void);
void PortStatsReport(void);
// Leaves time the game stood still (the controls editor's, in performance counter ticks) out
// of the frame times and the rates.
void PortStatsLeaveOut(uint64_t ticks);
// Counts one frame's work time (seconds since the last vertical blank) when statistics are on.
void PortStatsWork(void);
void PortTitleUpdate(void);
void PortTitleMessage(const char *message);
void PortFastForwardSet(int on);
int PortFastForward(void);
// The work-time bucket of a duration in seconds, 0 to 7.
int PortStatsWorkBucket(double seconds);
