/*
 * Starts programs with fork and execv and collects their status with waitpid. RunProgram reads
 * both output pipes to their end before it reaps the child. StartProgram returns at once with a
 * process id that WaitProgram has to reap, after KillProgram too, which only sends the signal. A
 * child that cannot set itself up or run the program leaves with 126 or 127, which the caller sees
 * as an exit code.
 */
#include "tests/support/run_program.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Both pipes are polled together: reading one to its end first could leave the program blocked on
// the other, full one, and neither side would go on.
static void drain(int out_fd, int err_fd, ProgramResult &result)
{
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    char buffer[4096];
    while (open_count > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; i++) {
            // A closed pipe may report POLLHUP without POLLIN; the read then gives 0 and the pipe
            // is dropped below.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll passes over a negative descriptor, so the other pipe can still be waited
                // for.
                fds[i].fd = -1;
                open_count--;
            }
        }
    }
}

// In a forked child: the program in place of this one, with the extra environment.
[[noreturn]] static void exec_program(const std::string &path, const std::vector<std::string> &args,
                                      const std::vector<std::string> &environment)
{
    // putenv keeps the pointer itself, not a copy, so each entry gets memory of its own that is
    // never freed; execv hands the changed environment on.
    for (const std::string &kv : environment) putenv(strdup(kv.c_str()));
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    // Reached only when execv failed. _exit keeps this copy of the test program from running its
    // exit handlers and writing out buffered output a second time.
    _exit(127);
}

ProgramResult RunProgram(const std::string &path, const std::vector<std::string> &args,
                         const std::vector<std::string> &environment, const std::string &directory)
{
    ProgramResult result;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        // Only 1 and 2 may hold the pipes: a server the program leaves behind must not
        // keep them open, or the output would never end.
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
        exec_program(path, args, environment);
    }
    // The write ends must be closed here before reading: while this process held them, drain would
    // never see the pipes end.
    close(out[1]);
    close(err[1]);
    drain(out[0], err[0], result);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal keeps the -1 the result began with.
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    return result;
}

int StartProgram(const std::string &path, const std::vector<std::string> &args,
                 const std::vector<std::string> &environment, const std::string &err_path, const std::string &out_path)
{
    pid_t pid = fork();
    // The parent returns here, with -1 when the fork failed.
    if (pid != 0) return pid;
    const char *out = out_path.empty() ? "/dev/null" : out_path.c_str();
    // Opening a FIFO for writing waits for its reader; done in the child, it does not hold up the
    // caller.
    if (!freopen(err_path.c_str(), "w", stderr) || !freopen(out, "w", stdout)) _exit(126);
    exec_program(path, args, environment);
}

int WaitProgram(int pid, int seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    // The status is looked at before the time, so a program that has already ended is reaped even
    // with 0 seconds.
    do {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    kill(pid, SIGKILL);
    // Reaps the killed program, which would otherwise stay as a zombie.
    waitpid(pid, &status, 0);
    return -1;
}

void KillProgram(int pid)
{
    kill(pid, SIGKILL);
}

std::string CommandOutput(const std::string &line)
{
    std::string out;
    FILE *pipe = popen(line.c_str(), "r");
    if (!pipe) return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

int FreeLoopbackPort(void)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    // The zeroed address asks for port 0, for which the system picks a free port; getsockname then
    // tells which.
    bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &size);
    close(s);
    return ntohs(a.sin_port);
}
