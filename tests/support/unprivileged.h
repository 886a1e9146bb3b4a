#pragma once
// A body run in a forked child: as a run of its own, or as a user without rights of their own
// (nobody, when the test runs as root), for what a folder or file closed to the user does.
// POSIX only: Windows has no fork and no such user.
#ifndef _WIN32
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// What the body returns comes back, or "crashed" when the child did not exit by itself.
inline std::string InChild(const std::function<std::string()> &body)
{
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        std::string said = body();
        if (write(out[1], said.data(), said.size()) < 0) _exit(1);
        _exit(0);
    }
    close(out[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "crashed";
}

inline std::string AsUnprivileged(const std::function<std::string()> &body)
{
    return InChild([&] {
        const struct passwd *nobody = getpwnam("nobody");
        bool dropped = geteuid() != 0 || (nobody && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 &&
                                          setuid(nobody->pw_uid) == 0);
        return dropped ? body() : std::string("could not become nobody");
    });
}

// Why no body can run as that user here, for a skip; "" when one can.
inline const char *UnprivilegedMissing(void)
{
    return geteuid() == 0 && !getpwnam("nobody") ? "running as root, and there is no user nobody to run as" : "";
}

// The file given to the user AsUnprivileged runs as (when the test runs as root), as a file of
// their own; true when it is theirs.
inline bool GiveToUnprivileged(const std::string &path)
{
    if (geteuid() != 0) return true;
    const struct passwd *nobody = getpwnam("nobody");
    return nobody && chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
}
#endif
