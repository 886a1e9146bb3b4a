#pragma once
// Other processes as /proc tells them (Linux): whether one has ended, and which a process
// started that still run.
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <vector>

// The line of /proc/PID/stat after the process's name: its state, then its parent; empty
// when it is gone.
inline std::string ProcStatAfterName(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t paren = line.rfind(')');
    return paren == std::string::npos ? "" : line.substr(paren + 2);
}

// Gone, or ended and not yet reaped by its new parent.
inline bool ProcessEnded(pid_t pid)
{
    std::string rest = ProcStatAfterName(pid);
    return rest.empty() || rest[0] == 'Z';
}

// The processes `pid` started that still run.
inline std::vector<pid_t> ChildrenOf(pid_t pid)
{
    std::vector<pid_t> children;
    DIR *proc = opendir("/proc");
    while (dirent *e = proc ? readdir(proc) : nullptr) {
        pid_t child = static_cast<pid_t>(atoi(e->d_name));
        std::string rest = child > 0 ? ProcStatAfterName(child) : "";
        if (rest.size() > 2 && rest[0] != 'Z' && atoi(rest.c_str() + 2) == pid) children.push_back(child);
    }
    if (proc) closedir(proc);
    return children;
}
