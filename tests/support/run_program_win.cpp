// The program runner on Windows: CreateProcessW with a command line quoted as the C runtime
// splits it, an environment block of the test's own plus the extra entries, and the output
// read from both pipes in turn as it comes, so that neither fills.
// Before windows.h, which the runner's headers include, as winsock2.h must be.
#include <winsock2.h>

#include "tests/support/command_line_win.h"
#include "tests/support/create_process_win.h"
#include "tests/support/run_program.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

static std::wstring wide(const std::string &text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// One argument as CommandLineToArgvW and the C runtime read it back: quoted when it has a
// space, a tab or a quote (or is empty), backslashes doubled only before a quote.
static void append_quoted(std::wstring &line, const std::wstring &arg)
{
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            slashes++;
            continue;
        }
        line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        line += c;
    }
    line.append(slashes * 2, L'\\');
    line += L'"';
}

std::wstring WinCommandLine(const std::string &path, const std::vector<std::string> &args)
{
    std::wstring line;
    append_quoted(line, wide(path));
    for (const std::string &a : args) append_quoted(line, wide(a));
    return line;
}

static bool same_name(const std::wstring &entry, const std::wstring &name)
{
    return entry.size() > name.size() && entry[name.size()] == L'=' &&
           CompareStringOrdinal(entry.data(), static_cast<int>(name.size()), name.data(), static_cast<int>(name.size()),
                                TRUE) == CSTR_EQUAL;
}

// The current environment with each extra "NAME=value" in place of NAME; "NAME=" removes it,
// as Windows keeps no empty variables.
static std::wstring environment_block(const std::vector<std::string> &extra)
{
    std::vector<std::wstring> entries;
    wchar_t *current = GetEnvironmentStringsW();
    for (const wchar_t *p = current; *p; p += wcslen(p) + 1) entries.emplace_back(p);
    FreeEnvironmentStringsW(current);
    for (const std::string &kv : extra) {
        std::wstring entry = wide(kv);
        std::wstring name = entry.substr(0, entry.find(L'='));
        std::erase_if(entries, [&](const std::wstring &e) { return same_name(e, name); });
        if (entry.size() > name.size() + 1) entries.push_back(entry);
    }
    std::wstring block;
    for (const std::wstring &e : entries) block += e + L'\0';
    block += L'\0';
    return block;
}

static HANDLE inheritable_null(DWORD access)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
}

// Starts the program with the three standard handles given; its process handle, or null.
static HANDLE start(const std::string &path, const std::vector<std::string> &args,
                    const std::vector<std::string> &environment, const std::string &directory, HANDLE out, HANDLE err)
{
    HANDLE in = inheritable_null(GENERIC_READ);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    std::wstring line = WinCommandLine(path, args), block = environment_block(environment);
    std::wstring where = wide(directory);
    PROCESS_INFORMATION pi = {};
    BOOL ok = CreateTestProcess(wide(path).c_str(), line.data(), TRUE, CREATE_UNICODE_ENVIRONMENT, block.data(),
                                where.empty() ? nullptr : where.c_str(), &si, &pi);
    CloseHandle(in);
    if (!ok) return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// The process's exit status, or 0xFFFFFFFF when it cannot be read.
static DWORD status_of(HANDLE process)
{
    DWORD code = 0;
    return GetExitCodeProcess(process, &code) ? code : 0xFFFFFFFFu;
}

// An exception code (an access violation, a stack overflow) is no normal exit.
static int exit_code_of(HANDLE process)
{
    DWORD code = status_of(process);
    return code >= 0xC0000000u ? -1 : static_cast<int>(code);
}

// What the pipe holds now, without waiting; false when it held nothing.
static bool take(HANDLE pipe, std::string *sink)
{
    char buffer[4096];
    DWORD waiting = 0, n = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0) return false;
    if (!ReadFile(pipe, buffer, waiting < sizeof buffer ? waiting : sizeof buffer, &n, nullptr)) return false;
    sink->append(buffer, n);
    return n > 0;
}

// Both pipes read as they fill until the program has ended and they are empty. Not to their
// end: a process Wine starts for the program (its desktop) may hold them for good.
static void drain(HANDLE process, HANDLE out, HANDLE err, ProgramResult &result)
{
    for (;;) {
        bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        bool took = take(out, &result.out);
        took = take(err, &result.err) || took;
        if (ended && !took) return;
        if (!took) WaitForSingleObject(process, 5);
    }
}

// Text lines end in CR LF on Windows; the tests compare them as lines.
static void to_lines(std::string &text)
{
    std::erase(text, '\r');
}

ProgramResult RunProgram(const std::string &path, const std::vector<std::string> &args,
                         const std::vector<std::string> &environment, const std::string &directory)
{
    ProgramResult result;
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE out_read, out_write, err_read, err_write;
    if (!CreatePipe(&out_read, &out_write, &sa, 0)) return result;
    if (!CreatePipe(&err_read, &err_write, &sa, 0)) {
        CloseHandle(out_read);
        CloseHandle(out_write);
        return result;
    }
    // The child gets the write ends; the read ends stay here.
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    HANDLE process = start(path, args, environment, directory, out_write, err_write);
    CloseHandle(out_write);
    CloseHandle(err_write);
    if (process) {
        drain(process, out_read, err_read, result);
        result.exit_code = exit_code_of(process);
        CloseHandle(process);
    }
    CloseHandle(out_read);
    CloseHandle(err_read);
    to_lines(result.out);
    to_lines(result.err);
    return result;
}

// The handles of the programs started in the background, by process id.
static struct {
    int pid;
    HANDLE process;
} g_started[64];

// A file for the program's output, made anew, which the program may open again by its path.
static HANDLE inheritable_file(const std::string &path)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int StartProgram(const std::string &path, const std::vector<std::string> &args,
                 const std::vector<std::string> &environment, const std::string &err_path, const std::string &out_path)
{
    HANDLE err = inheritable_file(err_path);
    if (err == INVALID_HANDLE_VALUE) return -1;
    HANDLE out = out_path.empty() ? inheritable_null(GENERIC_WRITE) : inheritable_file(out_path);
    if (out == INVALID_HANDLE_VALUE) {
        CloseHandle(err);
        return -1;
    }
    HANDLE process = start(path, args, environment, "", out, err);
    CloseHandle(out);
    CloseHandle(err);
    if (!process) return -1;
    for (auto &slot : g_started) {
        if (slot.process) continue;
        slot.pid = static_cast<int>(GetProcessId(process));
        slot.process = process;
        return slot.pid;
    }
    TerminateProcess(process, 1);
    CloseHandle(process);
    fprintf(stderr, "too many programs started at once\n");
    return -1;
}

// A killed program's code is the one given here: WaitProgram tells it from a normal exit.
static const UINT k_killed = 0xC000013Au; // the code of a console program ended by Ctrl+C

void KillProgram(int pid)
{
    for (auto &slot : g_started)
        if (slot.process && slot.pid == pid) TerminateProcess(slot.process, k_killed);
}

int WaitProgram(int pid, int seconds)
{
    for (auto &slot : g_started) {
        if (!slot.process || slot.pid != pid) continue;
        int code = -1;
        if (WaitForSingleObject(slot.process, static_cast<DWORD>(seconds) * 1000) == WAIT_OBJECT_0) {
            code = exit_code_of(slot.process);
        } else {
            TerminateProcess(slot.process, 1);
            WaitForSingleObject(slot.process, INFINITE);
        }
        CloseHandle(slot.process);
        slot = {};
        return code;
    }
    return -1;
}

// Through cmd.exe, the shell Windows has.
std::string CommandOutput(const std::string &line)
{
    std::string out;
    FILE *pipe = _popen(line.c_str(), "r");
    if (!pipe) return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    _pclose(pipe);
    to_lines(out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

int FreeLoopbackPort(void)
{
    static bool started;
    WSADATA data;
    if (!started && WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
    started = true;
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return -1;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof a;
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    closesocket(s);
    return port;
}
