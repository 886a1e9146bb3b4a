#include "tests/support/pipe_reader.h"

#include <windows.h>

#include <atomic>

static std::string free_pipe_name(void)
{
    static std::atomic<int> next;
    return "\\\\.\\pipe\\skv-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(next++);
}

// Until the test's own writer, which writes nothing, has closed; then the instance is free.
static bool serve_holder(HANDLE pipe)
{
    char byte;
    DWORD got;
    while (ReadFile(pipe, &byte, 1, &got, nullptr)) {}
    return DisconnectNamedPipe(pipe);
}

// Until `most` bytes, or until the writer closes.
static void read_pipe(PipeReader *reader)
{
    HANDLE pipe = static_cast<HANDLE>(reader->pipe);
    if (reader->holder && !serve_holder(pipe)) return;
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
    char buffer[65536];
    while (reader->got.size() < reader->most) {
        size_t left = reader->most - reader->got.size();
        DWORD want = left < sizeof buffer ? static_cast<DWORD>(left) : sizeof buffer, got = 0;
        if (!ReadFile(pipe, buffer, want, &got, nullptr)) break;
        reader->got.insert(reader->got.end(), buffer, buffer + got);
    }
    // The reader goes away as a program that ends would.
    CloseHandle(pipe);
    reader->pipe = nullptr;
}

// The pipe made, its reader not started yet.
static bool make_pipe(PipeReader *reader, size_t most)
{
    reader->path = free_pipe_name();
    reader->most = most;
    std::wstring wide(reader->path.begin(), reader->path.end());
    // Made before the writer opens it: a client cannot open a pipe that has no server.
    HANDLE pipe = CreateNamedPipeW(wide.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                   1, 65536, 65536, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return false;
    reader->pipe = pipe;
    return true;
}

bool PipeReaderStart(PipeReader *reader, size_t most)
{
    if (!make_pipe(reader, most)) return false;
    reader->thread = std::thread(read_pipe, reader);
    return true;
}

bool PipeReaderStartShut(PipeReader *reader, size_t most)
{
    if (!make_pipe(reader, most)) return false;
    std::wstring wide(reader->path.begin(), reader->path.end());
    HANDLE holder = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (holder == INVALID_HANDLE_VALUE) return false;
    reader->holder = holder;
    reader->thread = std::thread(read_pipe, reader);
    return true;
}

void PipeReaderLetIn(PipeReader *reader)
{
    if (reader->holder) CloseHandle(static_cast<HANDLE>(reader->holder));
}

void PipeReaderJoin(PipeReader *reader)
{
    if (reader->thread.joinable()) reader->thread.join();
    if (reader->pipe) CloseHandle(static_cast<HANDLE>(reader->pipe));
    reader->pipe = nullptr;
}
