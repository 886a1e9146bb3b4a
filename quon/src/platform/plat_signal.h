#pragma once
// A quit by signal where nothing looks for the quit flag: SIGINT, SIGTERM and SIGHUP on POSIX
// (the console's Ctrl+C, Ctrl+Break and close on Windows); and the signals of failed writes.

// Runs call(data) and returns its result; while it runs those signals end the process at
// once with code 0, as a quit does anywhere else, and a helper process the call starts (a
// box's or a file dialog's zenity) ends with it. The handling from before is restored after.
// For calls that wait in a loop of their own, such as SDL's message boxes, or for an answer
// that comes on a thread of its own, such as SDL's file dialogs; exit handlers do not run, so
// nothing may be left for them to do.
int Plat_QuitOnSignalsDuring(int (*call)(void *data), void *data);

// A write past the file-size limit fails, "File too large", and takes the path of a full disk,
// instead of ending the process: on POSIX SIGXFSZ is caught by a handler that does nothing,
// unless something else handles it already. Not ignored, so that the programs this one starts
// (a dialog's zenity) get its default. Windows has no such limit. Call it first thing in main.
void Plat_FileSizeLimitFailsWrites(void);
// The same for a write into a pipe whose reader has gone ("Broken pipe", SIGPIPE). First thing
// in main too: SDL ignores SIGPIPE for the whole process when it starts a helper while the
// signal has its default.
void Plat_BrokenPipesFailWrites(void);
