#pragma once
// A stream the program writes (a WAV, a recording) into its own standard output, named as a
// user names it: what reached the standard output, and what the program said on standard error.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum StdoutKind { STDOUT_PIPE, STDOUT_FIFO, STDOUT_FILE };

struct StdoutWay {
    const char *name;
    StdoutKind kind;
    const char *path; // what the setting names, or null for the output's own path
    const char *skip; // why this system cannot show it, or null
};

#ifdef _WIN32
inline const char k_no_pipe_path[] = "no path names the pipe a Windows program writes to: a named pipe's path opens "
                                     "an instance of its own";
inline const char k_no_stdout_path[] = "Windows has no such name; under Wine it is the wineserver's standard output, "
                                       "since Wine opens files there";
#else
inline const char *const k_no_pipe_path = nullptr;
inline const char *const k_no_stdout_path = nullptr;
#endif

inline const StdoutWay k_stdout_ways[] = {
    {"a pipe named /dev/stdout", STDOUT_PIPE, "/dev/stdout", k_no_pipe_path},
    {"a pipe named /proc/self/fd/1", STDOUT_PIPE, "/proc/self/fd/1", k_no_pipe_path},
    {"a FIFO by its own path", STDOUT_FIFO, nullptr, k_no_pipe_path},
    {"a file named /dev/stdout", STDOUT_FILE, "/dev/stdout", k_no_stdout_path},
    {"a file named /proc/self/fd/1", STDOUT_FILE, "/proc/self/fd/1", k_no_stdout_path},
    {"a file by its own path", STDOUT_FILE, nullptr, nullptr},
};

struct StdoutRun {
    int exit_code = -1;
    std::vector<uint8_t> out;
    std::string err;
};

// The program with SETTING=the way's path added to its environment and its standard output as
// the way has it, its files in the folder given; `during` runs while the program does (a client
// of its control server), and the program ends by itself.
StdoutRun RunIntoStdout(const StdoutWay &way, const std::string &setting, const std::string &program,
                        const std::vector<std::string> &args, std::vector<std::string> environment,
                        const std::string &folder, const std::function<void()> &during = {});
