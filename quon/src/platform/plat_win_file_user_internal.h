#pragma once
// What the Windows twin's files on user files share: what is at a name, the reason a replace
// gives, the writes, the sweep of a folder, the rewrite in place and the calls of the table.
#include "platform/plat_win_file_calls.h"
#include "platform/plat_win_text.h"

#include <cstdint>
#include <string>

// The calls Wine answers unlike Windows, as a test may have set them.
extern const PlatWinFileCalls *g_win_file_calls;

// What is at a name, found without opening it.
enum NameKind { ABSENT, FILE_AT, FOLDER, DEVICE, UNKNOWN };

NameKind Plat_UserNameKind(const std::wstring &wide, DWORD *attributes, DWORD *error);
// Why what is at the name is not to be replaced, or null.
const char *Plat_UserRefusalOf(NameKind kind, DWORD attributes, DWORD error);
// The path the system itself gives the file or folder, links resolved; false when it cannot
// be opened.
bool Plat_UserSystemPath(const std::wstring &wide, std::wstring *final);
// 0, or the error of the failed write.
DWORD Plat_UserWriteAll(HANDLE h, const void *data, uint64_t size);
// The reason a replace gives, its kind kept for Quon_UserFileReplaceFailure.
const char *Plat_UserFailed(DWORD error);
// What writers killed before their rename left in the folder, removed at its first replace
// in a run.
void Plat_UserSweepOnce(const std::string &folder);
// The target written over where it lies, once the room for the new contents is had. 0 or
// the error.
DWORD Plat_UserWriteInPlace(const std::wstring &target, DWORD attributes, const void *data, uint64_t size, bool sync);
