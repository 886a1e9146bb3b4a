#pragma once
// The few Win32 calls of the user-file layer that Wine answers unlike Windows (a sparse file's
// attribute and allocated ranges, the rename with POSIX semantics and its refusals, the move by
// name), reached through one table so that tests can answer them as Windows documents.
#include <windows.h>

// Each with the system's own call's signature.
struct PlatWinFileCalls {
    decltype(&GetFileAttributesW) attributes;
    decltype(&DeviceIoControl) control;           // for FSCTL_QUERY_ALLOCATED_RANGES
    decltype(&SetFileInformationByHandle) rename; // for FileRenameInfo and FileRenameInfoEx
    decltype(&MoveFileExW) move;
};

// For tests; null restores the system's calls.
void Plat_WinFileCallsSet(const PlatWinFileCalls *calls);
