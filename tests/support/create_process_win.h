#pragma once
// CreateProcessW for the tests, started once more when Wine fails the start before the
// program runs (see create_process_win.cpp); every test that starts a program goes through it.
#include <windows.h>

BOOL CreateTestProcess(const wchar_t *program, wchar_t *line, BOOL inherit, DWORD flags, void *environment,
                       const wchar_t *directory, STARTUPINFOW *startup, PROCESS_INFORMATION *child);
