/*
 * Looks in ntdll.dll for the wine_get_version export, which Windows itself lacks.
 */
#include "tests/support/under_wine.h"

#ifdef _WIN32
#include <windows.h>

bool UnderWine(void)
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}
#else
bool UnderWine(void)
{
    return false;
}
#endif
