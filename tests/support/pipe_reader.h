#pragma once
// A pipe that the test reads on a thread of its own, as another program reads a recording:
// a FIFO in a folder of its own on Linux, a named pipe (\\.\pipe\...) that the test serves
// on Windows, where a pipe exists only while its reading end does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct PipeReader {
    std::string path;         // what the writer opens
    size_t most = 0;          // the reader goes away after these bytes
    std::vector<uint8_t> got; // what it read, once joined
    std::thread thread;
    std::string folder;     // the FIFO's (Linux)
    void *pipe = nullptr;   // the server's end (Windows)
    void *holder = nullptr; // a writer of the test's own that takes the only instance (Windows)
};

// Makes the pipe and starts reading it: until the writer closes, or until `most` bytes and
// then the reader closes its end. False when the pipe cannot be made.
bool PipeReaderStart(PipeReader *reader, size_t most);
// As PipeReaderStart, but a writer cannot open the pipe until PipeReaderLetIn: on Linux nothing
// reads the FIFO yet; on Windows a writer of the test's own holds the pipe's only instance,
// and the reader serves the next writer once that one has closed.
bool PipeReaderStartShut(PipeReader *reader, size_t most);
void PipeReaderLetIn(PipeReader *reader);
// Waits for the reader to finish, and removes the pipe.
void PipeReaderJoin(PipeReader *reader);
