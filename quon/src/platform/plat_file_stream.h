#pragma once
// Files the program writes as it runs and the user names (the input and WAV recordings):
// appended to piece by piece, each piece whole or not at all where the file allows it.
// Every failure leaves the system's reason for Quon_StreamError. A reader gone away is a
// failure, not a signal: Quon_StreamCreate has Plat_BrokenPipesFailWrites make it so.
#include <cstdint>

// The result of Quon_StreamCreate for a FIFO that no program reads yet (on Windows, a named
// pipe whose every instance another writer holds): try again later.
constexpr int QUON_STREAM_NO_READER = -2;

// How often, at least, an append that waits for a pipe's reader asks the quit test.
constexpr int QUON_STREAM_QUIT_TEST_MS = 20;

// The caller's question "is the program to end?", set once. An append that finds a pipe full
// asks it before each wait for room, and when it says yes gives up at once (its reason:
// "Operation canceled"), so a quit is never held up by a reader that does not read; the
// caller then sees the quit for itself. Without one, the wait lasts until the reader reads
// or goes away.
typedef int (*QuonStreamQuitTest)(void);
void Quon_StreamSetQuitTest(QuonStreamQuitTest test);

// The result of Quon_StreamCreate for a path whose file a stream open here writes already
// (Quon_StreamSharer says which): nothing opened, nothing truncated.
constexpr int QUON_STREAM_SHARED = -3;

// A descriptor 0, 1 or 2 closed at start is opened on the null device, so that no later open
// (a file, a socket) becomes the program's standard input, output or error. First thing in main;
// Windows gives a later open no such place, and there it does nothing.
void Quon_StreamOpenStandardDescriptors(void);

// How many paths Quon_StreamClaimStandardOutput looks at.
constexpr int QUON_STREAM_STDOUT_PATHS = 2;

// A stream that is the program's own standard output (or error) holds only the stream. Of the
// paths given (null or empty for none), those that name the file of the standard output or
// error, as the same open file however named (a regular file, a FIFO or a pipe, /dev/stdout,
// its own path; on Windows only the disk file the standard output handle is, since a path to a
// pipe opens an instance of its own), have the program's text written there go to the other of
// the two from then on, or nowhere when both are the stream's file; a device (/dev/null, a
// terminal) is never claimed. A Quon_StreamCreate of such a path later still reaches the file
// as it was given to the program. Once, before anything is printed, so that no text goes ahead
// of the stream either: 1 when one of them named it, else 0.
int Quon_StreamClaimStandardOutput(const char *const paths[QUON_STREAM_STDOUT_PATHS]);

// A descriptor open for writing, the file created (readable and writable by all the umask
// allows) or truncated; QUON_STREAM_NO_READER, QUON_STREAM_SHARED, or -1. Never waits. A
// terminal is refused, as a program refuses to write binary data to one; on Windows a folder,
// or a device other than NUL and a named pipe (CON, COM1), is refused as "not a regular file".
int Quon_StreamCreate(const char *path);
// The descriptor of the stream whose file the last QUON_STREAM_SHARED named.
int Quon_StreamSharer(void);
// 1 when the n bytes were appended. 0 when not: a file that can be cut is cut back to its
// length before the call, so a failed piece leaves nothing of itself (a pipe's reader may
// already have taken part of one). One system call for a piece a file takes whole.
int Quon_StreamAppend(int fd, const void *data, uint64_t n);
// 1 when the file takes writes at an offset (a regular file or a device), 0 for a pipe.
int Quon_StreamSeekable(int fd);
// Overwrites n bytes at the offset, leaving the end where it is: 1, or 0.
int Quon_StreamPut(int fd, uint64_t offset, const void *data, uint64_t n);
// 1, or 0 when closing reports a write that did not reach the file.
int Quon_StreamClose(int fd);
// Why the last of these calls failed, in the system's words.
const char *Quon_StreamError(void);
// What a QUON_STREAM_NO_READER means, after the path: "is a FIFO: ..." on POSIX; on Windows,
// where a named pipe exists only while its reader serves it, that every instance is taken.
const char *Quon_StreamNoReaderText(void);
