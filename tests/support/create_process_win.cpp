// Now and then, about one start in 8,000 here, Wine fails a start before the program runs: the
// new process cannot map the page Wine shares with every process at its fixed address ("failed
// to map the shared user data: c0000018", STATUS_CONFLICTING_ADDRESSES, said only when Wine's
// errors are shown), and CreateProcessW fails with ERROR_INTERNAL_ERROR. So were 8 of 67,000
// starts of a test program, 2 or 4 at a time; none of them ended with a status. Such a start is
// listed in the run's second starts and made once more. A program that ran is never started
// again, however it ended: a crash before its first output too, whose line Wine writes on the
// host's standard error, not on the program's handles.
#include "tests/support/create_process_win.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

// The run's list of second starts: in the build, unless the test names another.
static std::string second_starts_path(void)
{
    const char *path = getenv("SKV_SECOND_STARTS");
    if (path && *path) return path;
    const char *dir = getenv("SKV_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/second-starts.log";
}

static std::string utf8(const wchar_t *text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.pop_back();
    return out;
}

// One line for the start in the run's list of second starts.
static void list_second_start(const wchar_t *line, DWORD error)
{
    FILE *list = fopen(second_starts_path().c_str(), "a");
    if (!list) return;
    char when[32];
    time_t now = time(nullptr);
    strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", localtime(&now));
    fprintf(list, "%s %s: not started, error %lu; started once more\n", when, utf8(line).c_str(),
            static_cast<unsigned long>(error));
    fclose(list);
}

BOOL CreateTestProcess(const wchar_t *program, wchar_t *line, BOOL inherit, DWORD flags, void *environment,
                       const wchar_t *directory, STARTUPINFOW *startup, PROCESS_INFORMATION *child)
{
    // CreateProcessW may write into the line; the second start gets it as it was.
    std::wstring given(line);
    BOOL ok = CreateProcessW(program, line, nullptr, nullptr, inherit, flags, environment, directory, startup, child);
    if (ok || GetLastError() != ERROR_INTERNAL_ERROR) return ok;
    list_second_start(given.c_str(), ERROR_INTERNAL_ERROR);
    wcscpy(line, given.c_str());
    return CreateProcessW(program, line, nullptr, nullptr, inherit, flags, environment, directory, startup, child);
}
