#pragma once
// Discs the CD tests make for themselves: a small ISO9660 image wrapped in raw
// 2352-byte sectors, audio tracks, and CUE sheets naming them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// 2048-byte sectors: PVD at 16, path table at 18, directories at 19-22 (root,
// DIR1, DIR1/DIR2, OTHER), ROOT.TXT at 23 and DIR1/DIR2/DEEP.BIN at 24-25.
std::vector<uint8_t> CdIsoImage(void);
enum : uint32_t { CD_ISO_PATH_TABLE = 18, CD_ISO_ROOT = 19, CD_ISO_DEEP_FILE = 24, CD_ISO_DEEP_SIZE = 3000 };

// Each 2048-byte sector as a mode-1 raw sector (sync, address, mode byte, data).
std::vector<uint8_t> CdRawSectors(const std::vector<uint8_t> &iso, int first_sector, int mode = 1);

// A fresh folder under the test's temporary directory.
std::string CdTempFolder(const char *name);
// A path of UTF-8 as the file system calls take it (on Windows not the system's code page).
std::filesystem::path CdHostPath(const std::string &utf8);
void CdWriteFile(const std::string &path, const std::vector<uint8_t> &bytes);
void CdWriteText(const std::string &path, const std::string &text);
