#include "tests/support/window_keys.h"

#include <windows.h>

#include <chrono>
#include <thread>

static std::string utf8(const std::wstring &text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string ProgramWindowTitle(void *window)
{
    wchar_t title[512];
    int n = GetWindowTextW(static_cast<HWND>(window), title, 512);
    return utf8(std::wstring(title, static_cast<size_t>(n > 0 ? n : 0)));
}

struct Search {
    std::string title;
    HWND found;
};

static BOOL CALLBACK look_at(HWND window, LPARAM context)
{
    Search *search = reinterpret_cast<Search *>(context);
    if (!IsWindowVisible(window) || ProgramWindowTitle(window).rfind(search->title, 0) != 0) return TRUE;
    search->found = window;
    return FALSE;
}

void *FindProgramWindow(const std::string &title, int seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Search search = {title, nullptr};
    while (EnumWindows(look_at, reinterpret_cast<LPARAM>(&search)) && !search.found) {
        if (std::chrono::steady_clock::now() > end) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return search.found;
}

// As the keyboard gives it, to the window brought to the front: the key goes to its thread's
// input as a real press would, where a message posted to it would miss SDL's keyboard state.
static bool press(unsigned virtual_key, bool release)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(virtual_key);
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = release ? KEYEVENTF_KEYUP : 0;
    return SendInput(1, &input, sizeof input) == 1;
}

bool WindowKeyDown(void *window, unsigned virtual_key)
{
    HWND w = static_cast<HWND>(window);
    if (!IsWindow(w)) return false;
    SetForegroundWindow(w);
    return press(virtual_key, false);
}

// Sent even when the window has gone meanwhile, so that no key stays down for what follows.
bool WindowKeyUp(void *window, unsigned virtual_key)
{
    HWND w = static_cast<HWND>(window);
    bool there = IsWindow(w);
    if (there) SetForegroundWindow(w);
    return press(virtual_key, true) && there;
}

bool PressWindowKey(void *window, unsigned virtual_key)
{
    if (!WindowKeyDown(window, virtual_key)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return press(virtual_key, true);
}

bool BringWindowToFront(void *window)
{
    HWND w = static_cast<HWND>(window);
    return IsWindow(w) && SetForegroundWindow(w);
}

// The point goes with the button, as a hand's click has it: a cursor moved first could still
// be moved back by a motion from before that Wine's X driver reads after it.
static bool mouse_button(POINT at, DWORD flag)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv(at.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(at.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flag;
    return SendInput(1, &input, sizeof input) == 1;
}

bool ClickWindow(void *window, int x, int y, int hold_ms)
{
    HWND w = static_cast<HWND>(window);
    POINT at = {x, y};
    if (!IsWindow(w) || !ClientToScreen(w, &at)) return false;
    SetForegroundWindow(w);
    bool down = mouse_button(at, MOUSEEVENTF_LEFTDOWN);
    std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
    // Let up even after a failed press, so that no button stays down for what follows.
    return mouse_button(at, MOUSEEVENTF_LEFTUP) && down;
}
