#pragma once
// The console's requests to end the program. On POSIX they are SIGINT, SIGTERM and SIGHUP;
// on Windows they are the console's control events (Ctrl+C, Ctrl+Break, closing the console
// window, log-off, shut-down).

// Has request_quit called on each of those events (in a signal handler on POSIX, on a thread
// of the system's on Windows), so the main thread ends the program through its usual exit
// path: request_quit only sets what the program's waits look at. Call it once, first thing in
// main, before SDL starts: when the console is closed, the process is held until the exit
// handlers registered after this call have run, since the system ends it as soon as the
// handler returns.
void Plat_ConsoleQuitInstall(void (*request_quit)(void));
