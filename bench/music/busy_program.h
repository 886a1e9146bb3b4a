#pragma once
// A music program that never halts, for measuring the board with every tick run.
#include <cstdint>
#include <vector>

// Writes DSP registers as fast as the chip takes them and counts in RAM between; its NMI
// handler takes the command byte and returns, as a music program that keeps running does.
// The image is the program ROM's size.
std::vector<uint8_t> BusyMusicProgram(void);
