#pragma once
// The real program's start-up without its ROM set, on a private X server: the game runs
// its frames with every real state owner bound, as in the running program.

// Starts it once: 0, or -1 with a message when no X server or window could be had.
int LiveGameStart(void);
void LiveGameFrames(int n);
