#pragma once
// The files the recordings write as the game runs (SKV_RECORD, SKV_WAV).
#include <cstdint>

constexpr int RECORD_PATH_SIZE = 4096;

// A recording that is the program's standard output holds only the recording: the program's
// text goes to standard error then, or nowhere when that is the recording's file too (and the
// same for standard error). First thing, before anything is printed.
void PortRecordFilesClaimStandardOutput(void);
// Creates or truncates the file. A FIFO without a reader is a recording to another program:
// after saying so, that reader is waited for, and a quit (the window, Ctrl+C, SIGTERM, all
// quit events once SDL has them) ends the program there with code 0, as anywhere else.
// The descriptor, or -1 after "[AREA] cannot write PATH: REASON"; a file another recording
// writes is refused, untouched, with the settings of both (SETTING names this one).
int PortRecordFileCreate(const char *area, const char *setting, const char *path);
// Appends as Quon_StreamAppend does; a quit while a full pipe waits for its reader ends the
// program there with code 0, as anywhere else. 1, or 0 for a write that failed.
int PortRecordFileAppend(int fd, const void *data, uint64_t n);
// "[AREA] cannot write PATH: REASON" and the rest, with the reason of the call that failed.
void PortRecordFileFailed(const char *area, const char *path, const char *rest);
