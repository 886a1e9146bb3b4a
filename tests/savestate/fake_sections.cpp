// The game's two data sections, as a program with a game has them.
#include "tests/savestate/fake_sections.h"

__attribute__((section(".skvdata"))) uint8_t FakeGameData[FAKE_DATA_BYTES] = {1, 2, 3};
__attribute__((section(".skvbss"))) uint8_t FakeGameBss[FAKE_BSS_BYTES];
