#pragma once
// The console's requests to end the program. On POSIX they are SIGINT and SIGTERM, which
// SDL turns into quit events itself; on Windows they are the console's control events
// (Ctrl+C, Ctrl+Break, closing the console window, log-off, shut-down).

// Has request_quit called (from a thread of the system's) on each of those events, so the
// main thread ends the program through its usual exit path. Call it once, first thing in
// main: when the console is closed, the process is held until the exit handlers registered
// after this call have run, since the system ends it as soon as the handler returns.
void Plat_ConsoleQuitInstall(void (*request_quit)(void));
