#pragma once
// Starts a private X server for tests that need a window; stopped at exit. On Windows the
// tests run under Wine on the X display it was started on, and that one is given.

// Returns the display number, or -1 (with a message) when no server could be started.
int TestXvfbStart(void);
