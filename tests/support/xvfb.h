#pragma once
// Starts a private X server for tests that need a window; stopped at exit.

// Returns the display number, or -1 (with a message) when no server could be started.
int TestXvfbStart(void);
