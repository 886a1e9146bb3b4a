// The system's calls unless a test answers them.
#include "platform/plat_win_file_calls.h"
#include "platform/plat_win_file_user_internal.h"

// Only the pointer is swapped, not the table's contents, so a table given to Plat_WinFileCallsSet
// must outlive its use.
static const PlatWinFileCalls k_system_calls = {GetFileAttributesW, DeviceIoControl, SetFileInformationByHandle,
                                                MoveFileExW};
const PlatWinFileCalls *g_win_file_calls = &k_system_calls;

void Plat_WinFileCallsSet(const PlatWinFileCalls *calls)
{
    g_win_file_calls = calls ? calls : &k_system_calls;
}
