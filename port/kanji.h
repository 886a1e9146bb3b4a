#pragma once
// The Shift-JIS text printer's font source: the board BIOS image.
#include <cstdint>

void PortKanjiSetFont(const uint8_t *bios);
const uint8_t *PortKanjiFont(void);
