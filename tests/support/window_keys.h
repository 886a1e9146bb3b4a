#pragma once
// Windows only: real keys and clicks for a window, as xdotool gives them on Linux.
#include <string>

// The visible top-level window whose title starts with the text, waited for up to the seconds
// given; null when none appeared.
void *FindProgramWindow(const std::string &title, int seconds);
// The window's title ("" when it has none or is gone).
std::string ProgramWindowTitle(void *window);
// Presses and releases the key (a Windows virtual-key code); false when the window is gone.
bool PressWindowKey(void *window, unsigned virtual_key);
// Puts the key down, or lets it up, for as long as the caller wants it held; false when the
// window is gone (the key is let up all the same).
bool WindowKeyDown(void *window, unsigned virtual_key);
bool WindowKeyUp(void *window, unsigned virtual_key);
// Brings the window to the front; false when it is gone or stays behind.
bool BringWindowToFront(void *window);
// Brings the window to the front and clicks the left button at the point of its client area
// (in pixels), held down for the milliseconds given; false when the click could not be given.
bool ClickWindow(void *window, int x, int y, int hold_ms);
