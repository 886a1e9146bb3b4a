/*
 * Sizes and declares the two byte arrays that stand for the game's data and bss.
 */
#pragma once
#include <cstdint>

constexpr int FAKE_DATA_BYTES = 96;
constexpr int FAKE_BSS_BYTES = 4096;

extern uint8_t FakeGameData[FAKE_DATA_BYTES];
extern uint8_t FakeGameBss[FAKE_BSS_BYTES];
