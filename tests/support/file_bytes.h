#pragma once
// A whole file's bytes, for tests that compare what a writer left on the disk.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Empty when the file cannot be read.
inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
