#pragma once
// A quit by signal where nothing looks for SDL's quit event: SIGINT and SIGTERM on POSIX
// (the console's Ctrl+C, Ctrl+Break and close on Windows).

// Runs call(data) and returns its result; while it runs those signals end the process at
// once with code 0, as a quit does anywhere else, and a helper process the call starts (a
// box's or a file dialog's zenity) ends with it. The handling from before is restored after.
// For calls that wait in a loop of their own, such as SDL's message boxes, or for an answer
// that comes on a thread of its own, such as SDL's file dialogs; exit handlers do not run, so
// nothing may be left for them to do.
int Plat_QuitOnSignalsDuring(int (*call)(void *data), void *data);
