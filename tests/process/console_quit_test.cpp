// Windows' console control events end the program through its exit path (the quit flag, then
// exit and its handlers), as SIGINT and SIGTERM do on Linux.
#include "tests/support/create_process_win.h"
#include "tests/support/under_wine.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

static const char k_ended_cleanly[] = "ready\nquit seen\nflushed\n";

static std::string read_all(const std::wstring &path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// This process answers every event it sends itself, as it shares the child's console to send.
static BOOL WINAPI swallow(DWORD)
{
    return TRUE;
}

class ConsoleQuit : public testing::Test {
  protected:
    void SetUp() override
    {
        SetConsoleCtrlHandler(swallow, TRUE);
        wchar_t folder[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, folder);
        log = std::wstring(folder) + L"console_quit_" + std::to_wstring(GetCurrentProcessId()) + L".log";
        DeleteFileW(log.c_str());
    }

    void TearDown() override
    {
        if (child.hProcess) {
            TerminateProcess(child.hProcess, 1);
            CloseHandle(child.hProcess);
            CloseHandle(child.hThread);
        }
        DeleteFileW(log.c_str());
    }

    // The child in a console of its own, so that what is sent there reaches it alone.
    void start(const std::wstring &event = L"")
    {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring program(self);
        program = program.substr(0, program.find_last_of(L"\\/") + 1) + L"console_quit_child.exe";
        std::wstring line = L"\"" + program + L"\" \"" + log + L"\" " + event;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        ASSERT_TRUE(
            CreateTestProcess(nullptr, line.data(), FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &child))
            << "error " << GetLastError();
        for (int i = 0; i < 1000 && read_all(log).empty(); ++i) Sleep(10);
        ASSERT_EQ(read_all(log).substr(0, 6), "ready\n");
    }

    // The exit code, or STILL_ACTIVE when the child has not ended within 10 s.
    DWORD finish(void)
    {
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(child.hProcess, 10000) == WAIT_OBJECT_0) GetExitCodeProcess(child.hProcess, &code);
        return code;
    }

    // 0 with the event sent to every process of the child's console, or the system's error.
    DWORD send(DWORD event)
    {
        FreeConsole();
        DWORD error = 0;
        if (!AttachConsole(child.dwProcessId) || !GenerateConsoleCtrlEvent(event, 0)) error = GetLastError();
        FreeConsole();
        AttachConsole(ATTACH_PARENT_PROCESS);
        return error;
    }

    std::wstring log;
    PROCESS_INFORMATION child = {};
};

TEST_F(ConsoleQuit, CtrlCInTheConsoleEndsTheProgramThroughItsExitHandlers)
{
    start();
    ASSERT_EQ(send(CTRL_C_EVENT), 0u);
    EXPECT_EQ(finish(), 0u);
    EXPECT_EQ(read_all(log), k_ended_cleanly);
}

TEST_F(ConsoleQuit, CtrlBreakInTheConsoleEndsTheProgramThroughItsExitHandlers)
{
    start();
    DWORD error = send(CTRL_BREAK_EVENT);
    if (error && UnderWine())
        GTEST_SKIP() << "Wine does not send Ctrl+Break (GenerateConsoleCtrlEvent: error " << error << ")";
    ASSERT_EQ(error, 0u);
    EXPECT_EQ(finish(), 0u);
    EXPECT_EQ(read_all(log), k_ended_cleanly);
}

TEST_F(ConsoleQuit, ClosingTheConsoleWindowWaitsForTheExitHandlers)
{
    if (UnderWine()) GTEST_SKIP() << "Wine ends the processes of a closed console without sending CTRL_CLOSE_EVENT";
    start();
    FreeConsole();
    ASSERT_TRUE(AttachConsole(child.dwProcessId));
    HWND window = GetConsoleWindow();
    FreeConsole();
    AttachConsole(ATTACH_PARENT_PROCESS);
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_NE(finish(), static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(read_all(log), k_ended_cleanly);
}

static std::string without_line(std::string text, const std::string &line)
{
    size_t at = text.find(line);
    return at == std::string::npos ? text : text.erase(at, line.size());
}

// Each event as the system raises it in the process. After a close, log-off or shut-down the
// system ends the process once the handler returns, so that handler returns only after the
// exit handlers; Ctrl+C and Ctrl+Break are answered at once.
TEST_F(ConsoleQuit, EachControlEventEndsTheProgramThroughItsExitHandlers)
{
    const struct {
        DWORD event;
        bool waits;
    } cases[] = {{CTRL_C_EVENT, false},
                 {CTRL_BREAK_EVENT, false},
                 {CTRL_CLOSE_EVENT, true},
                 {CTRL_LOGOFF_EVENT, true},
                 {CTRL_SHUTDOWN_EVENT, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE("event " + std::to_string(c.event));
        start(std::to_wstring(c.event));
        EXPECT_EQ(finish(), 0u);
        std::string text = read_all(log);
        EXPECT_EQ(without_line(text, "handler returned\n"), k_ended_cleanly) << text;
        if (c.waits) {
            EXPECT_EQ(text.substr(0, sizeof k_ended_cleanly - 1), k_ended_cleanly) << text;
        }
        CloseHandle(child.hProcess);
        CloseHandle(child.hThread);
        child = {};
    }
}
