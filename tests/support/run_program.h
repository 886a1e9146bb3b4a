#pragma once
// Runs a program with arguments and extra environment, collecting its output and exit code.
#include <string>
#include <vector>

struct ProgramResult {
    int exit_code = -1; // -1 when it did not exit normally
    std::string out, err;
};

ProgramResult RunProgram(const std::string &path, const std::vector<std::string> &args,
                         const std::vector<std::string> &environment, const std::string &directory = "");
// Starts a program in the background, its standard error going to a file and its standard
// output to the file named last (on POSIX a FIFO's reader, once there, too), or nowhere; the
// process id, or -1.
int StartProgram(const std::string &path, const std::vector<std::string> &args,
                 const std::vector<std::string> &environment, const std::string &err_path,
                 const std::string &out_path = "");
// The exit code once the program has ended by itself, or -1 when it did not within the
// seconds given (it is then killed).
int WaitProgram(int pid, int seconds);
// Ends a program started in the background at once, running none of its exit handlers
// (SIGKILL; TerminateProcess on Windows); WaitProgram then gives -1.
void KillProgram(int pid);
// The whole file as text ("" when it cannot be read).
std::string ReadTextFile(const std::string &path);
// A program of the build the test belongs to, by its path in the build without the
// platform's suffix ("port/skv" is port/skv.exe on Windows).
std::string BuiltProgramPath(const std::string &name);
// A program of the build as a copy that runs at another address than the program itself, by
// the same name: on Windows the copy moved to another image base when the program was built,
// elsewhere the program, position-independent and loaded somewhere new on each run.
std::string MovedProgramPath(const std::string &name);
// The skv executable of the build the test belongs to.
std::string SkvProgramPath(void);
// The standard output of a shell command line, without its last line ends.
std::string CommandOutput(const std::string &line);
// A loopback port that nothing listened on a moment ago.
int FreeLoopbackPort(void);
