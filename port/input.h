#pragma once
// Keyboard, gamepads, replay and recording feeding the board's input bytes.

void PortInputInit(void);
