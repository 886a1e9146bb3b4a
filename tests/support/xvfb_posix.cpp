/*
 * Runs Xvfb as a child process and points this process at its display. The server reports the
 * display number through a pipe and the first caller waits for it; later callers get the stored
 * number. stop_server, registered for exit, ends the child and reaps it.
 */
#include "tests/support/xvfb.h"

#include <SDL3/SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

static pid_t g_server;
static int g_display = -1;

static void stop_server(void)
{
    if (g_server > 0) {
        kill(g_server, SIGTERM);
        waitpid(g_server, nullptr, 0);
        // Cleared so that the exit handler does not signal a reaped process id again.
        g_server = 0;
    }
}

// The server picks a free display itself and writes its number to the pipe.
static int read_display(int fd)
{
    std::string text;
    char c;
    // The 15 seconds are for each byte; a timeout, the end of the pipe or a newline ends the text,
    // so "99\n" gives 99 and a server that dies silently gives -1.
    pollfd p = {fd, POLLIN, 0};
    while (poll(&p, 1, 15000) > 0 && read(fd, &c, 1) == 1 && c != '\n') text.push_back(c);
    return text.empty() ? -1 : atoi(text.c_str());
}

static void set_environment(const char *name, const char *value)
{
    setenv(name, value, 1);
    // SDL keeps its own copy of the environment, which setenv alone may not reach.
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name, value, true);
}

int TestXvfbStart(void)
{
    if (g_display >= 0) return g_display;
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::string fd_text = std::to_string(fds[1]);
    const char *argv[] = {"Xvfb",         "-displayfd", fd_text.c_str(), "-screen",  "0",
                          "1280x1024x24", "-nolisten",  "tcp",           "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // The server can outlive a program that dies: it must not hold that program's output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&g_server, "Xvfb", &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // This copy of the write end must go, or the read would not see the pipe end when the server
    // dies.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        fprintf(stderr, "cannot start Xvfb: %s\n", strerror(rc));
        return -1;
    }
    atexit(stop_server);
    g_display = read_display(fds[0]);
    close(fds[0]);
    if (g_display < 0) {
        fprintf(stderr, "Xvfb did not report a display\n");
        stop_server();
        return -1;
    }
    std::string display = ":" + std::to_string(g_display);
    set_environment("DISPLAY", display.c_str());
    set_environment("SDL_VIDEO_DRIVER", "x11");
    return g_display;
}
