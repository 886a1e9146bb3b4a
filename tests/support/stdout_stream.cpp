/*
 * Runs a program with a setting that names its standard output, and gathers what arrives there,
 * its standard error and its exit code. A pipe run goes through RunProgram on a second thread. For
 * a FIFO or a file the program is started with its output at a path in the folder, waited for, and
 * its bytes are then read back from disk.
 */
#include "tests/support/stdout_stream.h"

#include "tests/support/file_bytes.h"
#include "tests/support/run_program.h"

#include <filesystem>
#include <thread>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

// A pipe's reader reads while the program writes, on a thread of its own.
static StdoutRun run_into_pipe(const std::string &program, const std::vector<std::string> &args,
                               const std::vector<std::string> &environment, const std::function<void()> &during)
{
    ProgramResult r;
    std::thread run([&] { r = RunProgram(program, args, environment); });
    // This runs on the caller's thread; r may be read only after the join.
    if (during) during();
    run.join();
    return {r.exit_code, std::vector<uint8_t>(r.out.begin(), r.out.end()), r.err};
}

// A FIFO's reader copies it to a file: its pid, or -1.
static int start_fifo_reader([[maybe_unused]] const std::string &fifo, [[maybe_unused]] const std::string &copy,
                             [[maybe_unused]] const std::string &err)
{
#ifndef _WIN32
    if (mkfifo(fifo.c_str(), 0600) == 0)
        return StartProgram("/bin/sh", {"-c", "exec cat \"$0\" > \"$1\"", fifo, copy}, {}, err);
#endif
    return -1;
}

StdoutRun RunIntoStdout(const StdoutWay &way, const std::string &setting, const std::string &program,
                        const std::vector<std::string> &args, std::vector<std::string> environment,
                        const std::string &folder, const std::function<void()> &during)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string out = (fs::path(folder) / "stdout").string(), copy = (fs::path(folder) / "read").string();
    std::string err = (fs::path(folder) / "stderr.txt").string();
    environment.push_back(setting + "=" + (way.path ? way.path : out));
    if (way.kind == STDOUT_PIPE) return run_into_pipe(program, args, environment, during);
    // The reader starts first, since opening a FIFO to write normally waits for one. 0 means a
    // file, which needs no reader; -1 ends the run with exit code -1.
    int reader = way.kind == STDOUT_FIFO ? start_fifo_reader(out, copy, (fs::path(folder) / "reader.txt").string()) : 0;
    StdoutRun run;
    if (reader < 0) return run;
    int pid = StartProgram(program, args, environment, err, out);
    if (pid > 0 && during) during();
    run.exit_code = pid > 0 ? WaitProgram(pid, 120) : -1;
    // The copy is complete only once cat has met the end of the FIFO and exited.
    if (reader > 0) WaitProgram(reader, 20);
    run.out = ReadFileBytes(reader > 0 ? copy : out);
    run.err = ReadTextFile(err);
    return run;
}
